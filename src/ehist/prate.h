// Estimated rates of a fitted transition-rate model: the prate(...)=file
// items of the rate command.
#pragma once

// Handles every prate item of the parameter text after a successful
// estimation of the model; 0, or -1 when an item has no "=" (after its
// message).  Items with errors are skipped with their messages.
int prate(const char* text, int model);
// Rate, survivor function and density of the model at time t from the
// letter predictors pred[1..3] (A, B, C) and the estimates; pb is the
// parameter number of letter B's constant (models 4, 5) or of the first
// period constant (model 3).  0, or 1 when the model has no formula or an
// integration or the log-gamma function fails.
int prate_val(int model, double t, const double* pred, double* rate, double* surv, double* dens,
              int pb);
