#pragma once

#include <QString>

namespace zel {
namespace rpc {

int getLibraryMajorVersion();
int getLibraryMinorVersion();
int getLibraryPatchVersion();
int getLibraryDate();
QString getLibraryVersionSuffix();
QString getLibraryVersionString();
// Stores each part through the pointers that are not null.
void getLibraryVersion(int *major, int *minor, int *patch, QString *suffix, int *date);

} // namespace rpc
} // namespace zel
