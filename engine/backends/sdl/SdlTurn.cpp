#include "engine/backends/sdl/SdlTurn.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kRadPerDegree = 3.14159265358979323846 / 180.0;

// a + (b - a) * f / 256 for each of the four bytes at once (two at a time in the gaps between them).
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0xFF00FFu) * g + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((a >> 8) & 0xFF00FFu) * g + ((b >> 8) & 0xFF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

SDL_Rect TurnedBox(const SDL_FRect& dst, double degrees, SDL_FPoint pivot, const SDL_Rect& limit) {
    const double rad = degrees * kRadPerDegree, cs = std::cos(rad), sn = std::sin(rad);
    const double cx = dst.x + pivot.x, cy = dst.y + pivot.y;
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (auto [lx, ly] : {std::pair{0.0, 0.0}, std::pair{double(dst.w), 0.0}, std::pair{double(dst.w), double(dst.h)},
                          std::pair{0.0, double(dst.h)}}) {
        const double dx = lx - pivot.x, dy = ly - pivot.y;
        const double x = cx + cs * dx - sn * dy, y = cy + sn * dx + cs * dy;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Far outside any target: nothing to draw (and no overflow on the way to whole pixels).
    if (!(x1 > limit.x && y1 > limit.y && x0 < limit.x + limit.w && y0 < limit.y + limit.h)) return {0, 0, 0, 0};
    const int left = std::max(limit.x, static_cast<int>(std::floor(x0)));
    const int top = std::max(limit.y, static_cast<int>(std::floor(y0)));
    const int right = std::min(limit.x + limit.w, static_cast<int>(std::ceil(x1)));
    const int bottom = std::min(limit.y + limit.h, static_cast<int>(std::ceil(y1)));
    if (right <= left || bottom <= top) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

void DrawTurned(const uint32_t* source, int sourcePitch, const SDL_Rect& rect, const SDL_FRect& dst, double degrees,
                SDL_FPoint pivot, const SDL_Rect& box, uint32_t* out, int outPitch) {
    const int w = rect.w, h = rect.h;
    if (w <= 0 || h <= 0 || dst.w <= 0 || dst.h <= 0) {
        for (int y = 0; y < box.h; ++y) std::fill_n(out + static_cast<ptrdiff_t>(y) * outPitch, box.w, 0u);
        return;
    }
    const uint32_t* first = source + static_cast<ptrdiff_t>(rect.y) * sourcePitch + rect.x;
    const double rad = degrees * kRadPerDegree, cs = std::cos(rad), sn = std::sin(rad);
    const double kx = w / static_cast<double>(dst.w), ky = h / static_cast<double>(dst.h);
    const double cx = dst.x + pivot.x, cy = dst.y + pivot.y;
    // A target pixel's centre goes back through the turn to the copy's own place, then to the source, where
    // the four texels around it are mixed (their centres lie at half pixels).
    const double stepU = cs * kx, stepV = -sn * ky;  // along a target row
    const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    const int32_t du = fixed(stepU), dv = fixed(stepV);
    for (int row = 0; row < box.h; ++row) {
        uint32_t* o = out + static_cast<ptrdiff_t>(row) * outPitch;
        const double dx = box.x + 0.5 - cx, dy = box.y + row + 0.5 - cy;
        int32_t u = fixed((pivot.x + cs * dx + sn * dy) * kx - 0.5);
        int32_t v = fixed((pivot.y - sn * dx + cs * dy) * ky - 0.5);
        for (int col = 0; col < box.w; ++col, u += du, v += dv) {
            const int iu = u >> 16, iv = v >> 16;  // (whole pixels toward minus infinity)
            const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFFu, fv = static_cast<uint32_t>(v >> 8) & 0xFFu;
            if (static_cast<unsigned>(iu) < static_cast<unsigned>(w - 1) &&
                static_cast<unsigned>(iv) < static_cast<unsigned>(h - 1)) {  // all four texels inside
                const uint32_t* r0 = first + static_cast<ptrdiff_t>(iv) * sourcePitch + iu;
                const uint32_t* r1 = r0 + sourcePitch;
                const uint32_t a = r0[0], b = r0[1], c = r1[0], d = r1[1];
                // (Much of the art around a crop is clear.)
                o[col] = (a | b | c | d) < 0x1000000u ? 0 : Mix(Mix(a, b, fu), Mix(c, d, fu), fv);
                continue;
            }
            // Texels -1 and w (or h) lie just outside: they carry the edge's colour, fully transparent.
            if (static_cast<unsigned>(iu + 1) > static_cast<unsigned>(w) ||
                static_cast<unsigned>(iv + 1) > static_cast<unsigned>(h)) {
                o[col] = 0;
                continue;
            }
            const int u0 = std::max(iu, 0), u1 = std::min(iu + 1, w - 1);
            const int v0 = std::max(iv, 0), v1 = std::min(iv + 1, h - 1);
            const uint32_t* r0 = first + static_cast<ptrdiff_t>(v0) * sourcePitch;
            const uint32_t* r1 = first + static_cast<ptrdiff_t>(v1) * sourcePitch;
            uint32_t a = r0[u0], b = r0[u1], c = r1[u0], d = r1[u1];
            if (iu < 0) a &= 0xFFFFFFu, c &= 0xFFFFFFu;
            if (iu + 1 >= w) b &= 0xFFFFFFu, d &= 0xFFFFFFu;
            if (iv < 0) a &= 0xFFFFFFu, b &= 0xFFFFFFu;
            if (iv + 1 >= h) c &= 0xFFFFFFu, d &= 0xFFFFFFu;
            o[col] = Mix(Mix(a, b, fu), Mix(c, d, fu), fv);
        }
    }
}

}  // namespace engine
