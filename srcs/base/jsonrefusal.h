#pragma once

namespace JsonReader {

// Why a document was not taken.
enum class Refusal {
    None, // taken
    DoesNotParse, // the toolkit's parser refuses it, or an object was asked for and it is none
    RepeatedKey, // an object names a key twice
    ByteOrderMark, // a key holds U+FEFF
    LoneSurrogate, // a key holds half of a surrogate pair
    NullCharacter, // a key holds U+0000
    TooDeep, // nested deeper than the toolkit's parser allows
    BeyondLimit, // more values than its kind of document may hold
    TooManyEntries, // more entries in its site list than its kind of document may hold
};

// How many kinds of refusal there are, for counts kept per kind.
constexpr int RefusalKinds = int(Refusal::TooManyEntries) + 1;

} // namespace JsonReader
