#include "srcs/base/pngerrors.h"

#include "srcs/base/logging.h"

#include <png.h>

#include <dlfcn.h>

namespace {

using SetErrorFn = void (*)(png_structrp, png_voidp, png_error_ptr, png_error_ptr);

SetErrorFn libpngSetErrorFn()
{
    static const SetErrorFn next = reinterpret_cast<SetErrorFn>(dlsym(RTLD_NEXT, "png_set_error_fn"));
    return next;
}

RepeatedWarning &pngErrors()
{
    static RepeatedWarning warning(lcImages, "PNG reader error:");
    return warning;
}

void logWarning(png_const_charp message)
{
    pngErrors().warn(QString::fromLatin1(message ? message : "(no text)"));
}

// Ends the read as libpng's default handler does, by the long jump the reader set up; nothing
// with a destructor may still be alive in this frame then.
[[noreturn]] void countedError(png_structp png, png_const_charp message)
{
    logWarning(message);
    png_longjmp(png, 1);
}

} // namespace

// Stands in for libpng's own function for every caller in the process (the toolkit's PNG
// reader passes no error function, which leaves libpng printing): a missing error function
// becomes the counted one, everything else is passed on unchanged.
extern "C" void png_set_error_fn(png_structrp png, png_voidp errorPointer, png_error_ptr errorFunction,
                                 png_error_ptr warningFunction)
{
    const SetErrorFn next = libpngSetErrorFn();
    if (next)
        next(png, errorPointer, errorFunction ? errorFunction : countedError, warningFunction);
}

namespace PngErrors {

bool install()
{
    return libpngSetErrorFn() != nullptr;
}

unsigned long long count()
{
    return pngErrors().count();
}

} // namespace PngErrors
