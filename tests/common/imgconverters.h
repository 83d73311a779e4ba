// The converters the program registers, per kind (in ImgConverterKind order).
// Raise a kind's number with the registrations it gains; the image tests and
// the linked program's own start are both checked against this one table.
#pragma once

constexpr unsigned IMG_EXPECTED_CONVERTERS[] = {
    154, // blitters
    17,  // adjusters
    24,  // flippers
    19,  // mip shrinkers
    4,   // unpackers
};
