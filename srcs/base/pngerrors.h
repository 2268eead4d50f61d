#pragma once

// The toolkit's PNG reader leaves libpng's errors to libpng's default handler, which prints
// "libpng error: ..." straight to standard error, past the message handler and its counting.
// The console gives every libpng reader that sets no error function of its own a handler that
// logs the error as a counted warning of "console.images" (see RepeatedWarning) and then ends
// the read as the default handler does.

namespace PngErrors {

// Links the handler into the program; call once at start-up. Returns false when the libpng
// the process uses could not be found, in which case libpng prints its errors itself.
bool install();

// How many libpng errors went through the handler.
unsigned long long count();

} // namespace PngErrors
