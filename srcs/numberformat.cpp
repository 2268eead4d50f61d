#include "srcs/numberformat.h"

QString formatReal(double value)
{
    return QString::number(value, 'g', 6);
}
