// Loaded with LD_PRELOAD into a real program so that one file operation fails as a full or
// failing disk would make it: every rename whose source name ends with the text in
// ZIMBREL_FAIL_RENAME_FROM fails with EIO. Everything else goes to the C library.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

bool failing(const char *from)
{
    const char *suffix = std::getenv("ZIMBREL_FAIL_RENAME_FROM");
    if (!suffix || !*suffix || !from)
        return false;
    const std::size_t length = std::strlen(from);
    const std::size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(from + length - suffixLength, suffix) == 0;
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    using Function = int (*)(int, const char *, int, const char *, unsigned int);
    static const Function real = next<Function>("renameat2");
    if (failing(from)) {
        errno = EIO;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    using Function = int (*)(int, const char *, int, const char *);
    static const Function real = next<Function>("renameat");
    if (failing(from)) {
        errno = EIO;
        return -1;
    }
    return real(fromFolder, from, toFolder, to);
}

extern "C" int rename(const char *from, const char *to)
{
    using Function = int (*)(const char *, const char *);
    static const Function real = next<Function>("rename");
    if (failing(from)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

extern "C" int link(const char *from, const char *to)
{
    using Function = int (*)(const char *, const char *);
    static const Function real = next<Function>("link");
    if (failing(from)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}
