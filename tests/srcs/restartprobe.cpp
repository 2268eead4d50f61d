// For tst_model_platform: starts itself again as the console does and tells each start (its
// process id, and whether it runs with rights its user lacks), then what it ended up with: the
// allocator's tunables, its first argument and the others, and its working folder.

#include "srcs/base/platform.h"

#include <cstdio>
#include <cstdlib>
#include <sys/auxv.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Written at once: a start that is replaced by the next leaves no buffer to flush.
    char line[64];
    const int n = std::snprintf(line, sizeof line, "start %d %lu\n", int(getpid()), getauxval(AT_SECURE));
    if (n <= 0 || write(STDOUT_FILENO, line, size_t(n)) != n)
        return 2;
    Platform::restartWithHugePages(argv);
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    char folder[4096];
    std::printf("tunables %s\n", tunables ? tunables : "(unset)");
    std::printf("argv0 %s\n", argv[0]);
    for (int i = 1; i < argc; ++i)
        std::printf("arg %s\n", argv[i]);
    std::printf("cwd %s\n", getcwd(folder, sizeof folder) ? folder : "(unknown)");
    return 0;
}
