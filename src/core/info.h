// Information commands: mem, time and print(.
#pragma once

int mem();
int time_cmd();
int print();
