#pragma once

#include <QString>

// A real as fleet commands carry it: the general form with six significant digits, trailing
// zeros dropped, the exponent form (e+06, e-05) below 1e-4 and from 1e6, a point as the
// separator and no group separators, whatever the locale.
QString formatReal(double value);

// A real exactly as C's printf("%g") writes it under the "C" locale: six significant digits,
// exact ties to the even digit, "-0" for negative zero, "inf" and "nan". Documents that the
// fleet master reads with the C library's own rules carry their numbers this way.
QString formatCReal(double value);
// formatCReal's text appended to bytes: for keys built of thousands of numbers.
void appendCReal(QByteArray &text, double value);
