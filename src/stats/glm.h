// Generalized linear models: the command glm.
#pragma once

// Fits the model of the command's parameters; 0 when done, -1 after an
// error (0 after error -18 without a data matrix).
int glm();
