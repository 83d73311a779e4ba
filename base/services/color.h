// Colour conversions shared by the user interface and the markup text.
#pragma once

#include <stdint.h>

// Per channel 255 - (sum of (255 - value)) / count over count RGB byte triples.
void ColorAverageInverted(unsigned count, const uint8_t* triples, uint8_t* out);
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
