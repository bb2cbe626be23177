// Editing and combining finished plot files.
#pragma once

int xopen();
int xlog();
int xdelete();
int dplot();
