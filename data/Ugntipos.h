#pragma once
// Ugntipos: two plain types the host and the ancestor forms share.
//
// TgArArregloEmp is a fixed array of 400 texts indexed 0 to 399; it is an
// alias, so a unit that declares the same alias again names the very same
// type. TgRcCodigos pairs a 16-bit code with a normal and an alternate 8-bit
// character. Neither carries behaviour.

#include <QString>

#include <array>
#include <cstdint>

using TgArArregloEmp = std::array<QString, 400>;

struct TgRcCodigos {
    std::int16_t lSmNumero = 0;
    char lChCarNormal = '\0';
    char lChCarAlterno = '\0';

    bool operator==(const TgRcCodigos&) const = default;
};
