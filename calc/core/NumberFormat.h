// The program's number format and the locale's text-to-number conversion.
//
// The decimal separator is the user's regional one, handed in as a value; the
// engine itself always reads literals with a full stop.
#pragma once

#include <string>
#include <string_view>

// General format with 15 significant digits: plain for 0 and magnitudes from
// 0.0001 up to below 1E15, else scientific ("1E15", "1.5E-5"); no trailing
// zeros, no plus sign, no leading zeros in the exponent; -0 gives "0".
std::string FormatNumber(long double value, char decimalSeparator);

// Optional blanks, an optional sign, digits with the given separator (at
// least one digit or the separator), an optional exponent, optional blanks.
// False for any other text and for a value beyond the extended range.
bool TryParseNumber(std::string_view text, char decimalSeparator, long double& value);

// As TryParseNumber; EConvertError "'<text>' ist kein gültiger Gleitkommawert" on failure.
long double ParseNumber(std::string_view text, char decimalSeparator);
