#include "rpc/version.h"

namespace zel {
namespace rpc {

namespace {
constexpr int kMajor = 1;
constexpr int kMinor = 0;
constexpr int kPatch = 0;
constexpr int kBuild = 100;
constexpr char kSuffix[] = "na";
}

int getLibraryMajorVersion() { return kMajor; }
int getLibraryMinorVersion() { return kMinor; }
int getLibraryPatchVersion() { return kPatch; }
int getLibraryDate() { return kBuild; }
QString getLibraryVersionSuffix() { return QString::fromLatin1(kSuffix); }
QString getLibraryVersionString() { return QString::number(kBuild); }

void getLibraryVersion(int *major, int *minor, int *patch, QString *suffix, int *date)
{
    if (major)
        *major = kMajor;
    if (minor)
        *minor = kMinor;
    if (patch)
        *patch = kPatch;
    if (suffix)
        *suffix = getLibraryVersionSuffix();
    if (date)
        *date = kBuild;
}

} // namespace rpc
} // namespace zel
