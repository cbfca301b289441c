#include "engine/backends/sdl/SdlDamage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool SameFRect(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool SameColor(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }
int64_t Area(const SDL_Rect& r) { return Empty(r) ? 0 : static_cast<int64_t>(r.w) * r.h; }

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}
bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Two rectangles are drawn as one where that adds few pixels: each rectangle drawn costs a pass over the
// frame's calls.
constexpr int64_t kSlack = int64_t{64} * 64;

// Adds `r` to disjoint `rects`, taking in every rectangle it overlaps (or nearly fills the gap to), and keeps
// them at most `maxRects` by joining the pair that grows least.
void Insert(std::vector<SDL_Rect>& rects, SDL_Rect r, int maxRects) {
    if (Empty(r)) return;
    for (;;) {
        for (;;) {
            auto near = std::find_if(rects.begin(), rects.end(), [&](const SDL_Rect& o) {
                return Overlap(o, r) || Area(Union(o, r)) <= Area(o) + Area(r) + kSlack;
            });
            if (near == rects.end()) break;
            r = Union(r, *near);
            rects.erase(near);
        }
        if (static_cast<int>(rects.size()) < std::max(1, maxRects)) break;
        // One too many: joined with the one it grows least with, and the joined one is placed again.
        size_t best = 0;
        int64_t growth = INT64_MAX;
        for (size_t i = 0; i < rects.size(); ++i) {
            const int64_t g = Area(Union(rects[i], r)) - Area(rects[i]) - Area(r);
            if (g < growth) {
                growth = g;
                best = i;
            }
        }
        r = Union(r, rects[best]);
        rects.erase(rects.begin() + static_cast<ptrdiff_t>(best));
    }
    rects.push_back(r);
}

}  // namespace

bool SameOp(const DrawOp& a, const DrawOp& b) {
    if (a.kind != b.kind || a.blend != b.blend || !SameColor(a.color, b.color) || !SameRect(a.clip, b.clip))
        return false;
    switch (a.kind) {
        case DrawOp::Kind::Fill: return SameFRect(a.dst, b.dst);
        case DrawOp::Kind::Quad:
            for (int i = 0; i < 4; ++i) {
                const SDL_Vertex &u = a.quad[i], &v = b.quad[i];
                if (u.position.x != v.position.x || u.position.y != v.position.y || !SameColor(u.color, v.color))
                    return false;
            }
            return true;
        case DrawOp::Kind::Copy:
            return a.texture == b.texture && a.hasSrc == b.hasSrc && (!a.hasSrc || SameRect(a.src, b.src)) &&
                   SameFRect(a.dst, b.dst) && a.degrees == b.degrees && a.hasPivot == b.hasPivot &&
                   (!a.hasPivot || (a.pivot.x == b.pivot.x && a.pivot.y == b.pivot.y));
    }
    return false;
}

bool ClipExact(const DrawOp& op) {
    if (op.kind == DrawOp::Kind::Fill) return true;
    // (The renderer takes a copy's size in whole pixels, cut down.)
    return op.kind == DrawOp::Kind::Copy && op.degrees == 0 && static_cast<int>(op.dst.w) == op.src.w &&
           static_cast<int>(op.dst.h) == op.src.h;
}

SDL_Rect BoxOf(const DrawOp& op, int outW, int outH) {
    float x0 = op.dst.x, y0 = op.dst.y, x1 = op.dst.x + op.dst.w, y1 = op.dst.y + op.dst.h;
    if (op.kind == DrawOp::Kind::Quad) {
        x0 = y0 = INFINITY;
        x1 = y1 = -INFINITY;
        for (const SDL_Vertex& v : op.quad) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
        }
    } else if (op.kind == DrawOp::Kind::Copy && op.degrees != 0) {
        // Turned, it stays within the circle about its pivot through its farthest corner.
        const SDL_FPoint p = op.hasPivot ? op.pivot : SDL_FPoint{op.dst.w * 0.5f, op.dst.h * 0.5f};
        const float reach = std::hypot(std::max(p.x, op.dst.w - p.x), std::max(p.y, op.dst.h - p.y));
        x0 = op.dst.x + p.x - reach;
        y0 = op.dst.y + p.y - reach;
        x1 = op.dst.x + p.x + reach;
        y1 = op.dst.y + p.y + reach;
    }
    // A call that samples or blends across its edge may touch the pixel beyond it.
    const float margin = ClipExact(op) ? 0.0f : 1.0f;
    auto lo = [&](float v, int limit) {
        return static_cast<int>(std::clamp(std::floor(v - margin), 0.0f, static_cast<float>(limit)));
    };
    auto hi = [&](float v, int limit) {
        return static_cast<int>(std::clamp(std::ceil(v + margin), 0.0f, static_cast<float>(limit)));
    };
    if (!(x1 > x0) || !(y1 > y0)) return {0, 0, 0, 0};
    SDL_Rect box{lo(x0, outW), lo(y0, outH), 0, 0};
    box.w = hi(x1, outW) - box.x;
    box.h = hi(y1, outH) - box.y;
    if (!Empty(op.clip)) {
        SDL_Rect both;
        if (!SDL_IntersectRect(&box, &op.clip, &both)) return {0, 0, 0, 0};
        box = both;
    }
    return Empty(box) ? SDL_Rect{0, 0, 0, 0} : box;
}

std::vector<SDL_Rect> Damage(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now,
                             const std::function<bool(SDL_Texture*)>& gone, int maxRects) {
    std::vector<SDL_Rect> rects;
    Damage(before, now, gone, maxRects, rects);
    return rects;
}

void Damage(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now,
            const std::function<bool(SDL_Texture*)>& gone, int maxRects, std::vector<SDL_Rect>& rects) {
    rects.clear();
    auto same = [&](const DrawOp& a, const DrawOp& b) {
        return SameOp(a, b) && !(a.texture && gone && gone(a.texture));
    };
    const size_t n = before.size(), m = now.size();
    size_t p = 0;
    while (p < n && p < m && same(before[p], now[p])) ++p;
    size_t s = 0;
    while (s < n - p && s < m - p && same(before[n - 1 - s], now[m - 1 - s])) ++s;
    if (n - s - p == m - s - p) {
        // As many calls either side: set one against the other.
        for (size_t i = p; i < n - s; ++i)
            if (!same(before[i], now[i])) {
                Insert(rects, before[i].box, maxRects);
                Insert(rects, now[i].box, maxRects);
            }
    } else {
        for (size_t i = p; i < n - s; ++i) Insert(rects, before[i].box, maxRects);
        for (size_t i = p; i < m - s; ++i) Insert(rects, now[i].box, maxRects);
    }
    if (rects.empty()) return;
    // A call drawn again is drawn whole unless its pixels are the same under any clip.
    for (bool grown = true; grown;) {
        grown = false;
        for (const DrawOp& op : now) {
            if (Empty(op.box) || ClipExact(op)) continue;
            bool touched = false, inside = false;
            for (const SDL_Rect& r : rects) {
                if (!Overlap(r, op.box)) continue;
                touched = true;
                inside = Contains(r, op.box);
                break;  // disjoint: the only one that can hold it
            }
            if (touched && !inside) {
                Insert(rects, op.box, maxRects);
                grown = true;
            }
        }
    }
}

}  // namespace engine
