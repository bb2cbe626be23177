// Scatterplots of two variables (scplot).
#pragma once

int scplot();
