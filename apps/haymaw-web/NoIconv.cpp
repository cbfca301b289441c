// The page converts no text between character sets: every text of the game is UTF-8 from end to end (SDL_ttf's
// UTF-8 calls, SDL's own UTF-8 and UCS-4 helpers for key input). SDL still names iconv for its locale and
// wide-character conversions, and the C library's iconv brings 150 KB of legacy code pages (Big5, GB 18030, JIS,
// KS X 1001) into the WebAssembly, a tenth of what a phone downloads before the first frame. These stand in for
// it: any conversion asked for is refused, as iconv refuses a character set it does not know.
#include <iconv.h>

#include <cerrno>
#include <cstddef>

extern "C" {

iconv_t iconv_open(const char*, const char*) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}

size_t iconv(iconv_t, char**, size_t*, char**, size_t*) {
    errno = EBADF;
    return static_cast<size_t>(-1);
}

int iconv_close(iconv_t) {
    errno = EBADF;
    return -1;
}
}
