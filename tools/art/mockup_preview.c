/*
 * mockup_preview: lay SVG art out the way the game draws it, through the same
 * SDL2_image rasteriser, and save the result as a PNG. Two modes:
 *
 *   mockup_preview sheet OUT.png RRGGBB WIDTH [SCALE] -- file.svg...
 *       A contact sheet: every file at its own size (the width/height of its
 *       <svg>, times SCALE, default 1), flowed left to right in rows no wider
 *       than WIDTH, each on a RRGGBB cell with its file name underneath.
 *
 *   mockup_preview compose OUT.png W H RRGGBB op...
 *       A W x H canvas filled with RRGGBB, then the ops in order:
 *         svg FILE X Y W H         FILE drawn into the rectangle, rasterised as the
 *                                  game does it (at the drawn size rounded up to
 *                                  16 px, then scaled to the rectangle)
 *         cut FILE X Y W H F       the same, keeping only the left fraction F of
 *                                  the picture (how a progress fill is shown)
 *         tint FILE X Y W H RRGGBB AA  svg, colour-modulated and faded the way a
 *                                  sprite colour does it
 *         text STRING X Y PX RRGGBB    text centred on X,Y (DejaVu Sans Bold)
 *         rect X Y W H RRGGBB AA   a plain, possibly translucent, rectangle
 *
 * Build: gcc mockup_preview.c $(pkg-config --cflags --libs sdl2 SDL2_image SDL2_ttf) -o /tmp/mockup_preview
 */
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#define GAP 12
#define LABEL 18

static int failures;

static SDL_Color Rgb(const char *hex, int alpha)
{
    unsigned long v = strtoul(hex, NULL, 16);
    SDL_Color c = { (Uint8)(v >> 16), (Uint8)(v >> 8), (Uint8)v, (Uint8)alpha };
    return c;
}

/* Rasterise an SVG at w x h (0 = the file's own size), like the game does. */
static SDL_Surface *Raster(const char *file, int w, int h)
{
    SDL_RWops *rw = SDL_RWFromFile(file, "rb");
    SDL_Surface *s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : NULL;
    if (rw)
        SDL_RWclose(rw);
    if (!s) {
        fprintf(stderr, "%s: %s\n", file, IMG_GetError());
        ++failures;
    }
    return s;
}

static void DrawSvg(SDL_Renderer *r, const char *file, int x, int y, int w, int h, float keep, SDL_Color mod)
{
    /* The game rasterises at the drawn size rounded up to 16 px and lets the GPU scale the rest. */
    int rw = (w + 15) / 16 * 16, rh = (h + 15) / 16 * 16;
    SDL_Surface *s = Raster(file, rw, rh);
    if (!s)
        return;
    SDL_Texture *t = SDL_CreateTextureFromSurface(r, s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(t, mod.a);
    SDL_Rect src = { 0, 0, (int)(s->w * keep + 0.5f), s->h };
    SDL_Rect dst = { x, y, (int)(w * keep + 0.5f), h };
    if (src.w > 0 && dst.w > 0)
        SDL_RenderCopy(r, t, &src, &dst);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(s);
}

static void DrawText(SDL_Renderer *r, TTF_Font *font, const char *text, int cx, int cy, SDL_Color c)
{
    SDL_Surface *s = TTF_RenderUTF8_Blended(font, text, c);
    if (!s)
        return;
    SDL_Texture *t = SDL_CreateTextureFromSurface(r, s);
    SDL_Rect dst = { cx - s->w / 2, cy - s->h / 2, s->w, s->h };
    SDL_RenderCopy(r, t, NULL, &dst);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(s);
}

static TTF_Font *Font(int px)
{
    TTF_Font *f = TTF_OpenFont(FONT, px);
    if (!f) {
        fprintf(stderr, "%s: %s\n", FONT, TTF_GetError());
        exit(1);
    }
    return f;
}

static int Save(SDL_Surface *canvas, const char *out)
{
    if (IMG_SavePNG(canvas, out) != 0) {
        fprintf(stderr, "%s: %s\n", out, IMG_GetError());
        return 1;
    }
    return failures ? 1 : 0;
}

static int Sheet(int argc, char **argv)
{
    /* sheet OUT RRGGBB WIDTH [SCALE] -- files... */
    if (argc < 6)
        return 2;
    const char *out = argv[2];
    SDL_Color bg = Rgb(argv[3], 255);
    int maxw = atoi(argv[4]);
    float scale = 1.0f;
    int first = 5;
    if (strcmp(argv[first], "--") != 0)
        scale = (float)atof(argv[first++]);
    if (first >= argc || strcmp(argv[first], "--") != 0)
        return 2;
    ++first;
    int count = argc - first;

    /* Native sizes first, so the rows can be flowed before drawing. */
    int *ws = calloc(count, sizeof(int)), *hs = calloc(count, sizeof(int));
    int *xs = calloc(count, sizeof(int)), *ys = calloc(count, sizeof(int));
    int x = GAP, y = GAP, rowh = 0, width = 0;
    for (int i = 0; i < count; ++i) {
        SDL_Surface *s = Raster(argv[first + i], 0, 0);
        ws[i] = s ? (int)(s->w * scale + 0.5f) : 64;
        hs[i] = s ? (int)(s->h * scale + 0.5f) : 64;
        if (s)
            SDL_FreeSurface(s);
        int cellw = ws[i] < 120 ? 120 : ws[i];
        if (x > GAP && x + cellw + GAP > maxw) {
            x = GAP;
            y += rowh + LABEL + GAP;
            rowh = 0;
        }
        xs[i] = x + (cellw - ws[i]) / 2;
        ys[i] = y;
        x += cellw + GAP;
        if (x > width)
            width = x;
        if (hs[i] > rowh)
            rowh = hs[i];
    }
    int height = y + rowh + LABEL + GAP;

    SDL_Surface *canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer *r = SDL_CreateSoftwareRenderer(canvas);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, bg.r * 3 / 4, bg.g * 3 / 4, bg.b * 3 / 4, 255);
    SDL_RenderClear(r);
    TTF_Font *font = Font(11);
    SDL_Color white = { 255, 255, 255, 255 }, ink = { 74, 44, 23, 255 };
    for (int i = 0; i < count; ++i) {
        SDL_Rect cell = { xs[i], ys[i], ws[i], hs[i] };
        SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, 255);
        SDL_RenderFillRect(r, &cell);
        DrawSvg(r, argv[first + i], xs[i], ys[i], ws[i], hs[i], 1.0f, white);
        const char *name = strrchr(argv[first + i], '/');
        DrawText(r, font, name ? name + 1 : argv[first + i], xs[i] + ws[i] / 2, ys[i] + hs[i] + LABEL / 2 + 1, ink);
    }
    SDL_RenderPresent(r);
    int rc = Save(canvas, out);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(canvas);
    free(ws), free(hs), free(xs), free(ys);
    return rc;
}

static int Compose(int argc, char **argv)
{
    /* compose OUT W H RRGGBB ops... */
    if (argc < 6)
        return 2;
    const char *out = argv[2];
    int w = atoi(argv[3]), h = atoi(argv[4]);
    SDL_Color bg = Rgb(argv[5], 255);
    SDL_Surface *canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer *r = SDL_CreateSoftwareRenderer(canvas);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(r);
    SDL_Color white = { 255, 255, 255, 255 };

    for (int i = 6; i < argc;) {
        const char *op = argv[i];
        int left = argc - i - 1;
        if (strcmp(op, "svg") == 0 && left >= 5) {
            DrawSvg(r, argv[i + 1], atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]), atoi(argv[i + 5]), 1.0f, white);
            i += 6;
        } else if (strcmp(op, "cut") == 0 && left >= 6) {
            DrawSvg(r, argv[i + 1], atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]), atoi(argv[i + 5]),
                    (float)atof(argv[i + 6]), white);
            i += 7;
        } else if (strcmp(op, "tint") == 0 && left >= 7) {
            DrawSvg(r, argv[i + 1], atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]), atoi(argv[i + 5]), 1.0f,
                    Rgb(argv[i + 6], atoi(argv[i + 7])));
            i += 8;
        } else if (strcmp(op, "text") == 0 && left >= 5) {
            TTF_Font *font = Font(atoi(argv[i + 4]));
            DrawText(r, font, argv[i + 1], atoi(argv[i + 2]), atoi(argv[i + 3]), Rgb(argv[i + 5], 255));
            TTF_CloseFont(font);
            i += 6;
        } else if (strcmp(op, "rect") == 0 && left >= 6) {
            SDL_Color c = Rgb(argv[i + 5], atoi(argv[i + 6]));
            SDL_Rect box = { atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]) };
            SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
            SDL_RenderFillRect(r, &box);
            i += 7;
        } else {
            fprintf(stderr, "bad or incomplete op at '%s'\n", op);
            return 2;
        }
    }
    SDL_RenderPresent(r);
    int rc = Save(canvas, out);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(canvas);
    return rc;
}

int main(int argc, char **argv)
{
    if (SDL_Init(0) != 0 || (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0 || TTF_Init() != 0) {
        fprintf(stderr, "init: %s\n", SDL_GetError());
        return 1;
    }
    /* Smooth scaling, as the game's renderer does it. */
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    int rc = 2;
    if (argc >= 2 && strcmp(argv[1], "sheet") == 0)
        rc = Sheet(argc, argv);
    else if (argc >= 2 && strcmp(argv[1], "compose") == 0)
        rc = Compose(argc, argv);
    if (rc == 2)
        fprintf(stderr,
                "usage: %s sheet OUT.png RRGGBB WIDTH [SCALE] -- file.svg...\n"
                "       %s compose OUT.png W H RRGGBB op...  (svg/cut/tint/text/rect, see the source)\n",
                argv[0], argv[0]);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return rc;
}
