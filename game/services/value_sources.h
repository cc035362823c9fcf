// Modulation value sources: float functions of a float phase.
#pragma once

// SineTable[trunc(phase x Ps) & 16383]: the periodic sine of the sine table.
float Source_Sine(float phase);
