/*
 * svg_preview: render SVG tiles through SDL2_image (the same rasteriser the
 * game uses) and write them as one PNG contact sheet, so what we look at is
 * exactly what the board will show.
 *
 *   svg_preview OUT.png SIZE COLUMNS RRGGBB file1.svg [file2.svg ...]
 *
 * Each file is rasterised at SIZE x SIZE and drawn onto a cell filled with
 * the RRGGBB board colour; cells are laid out left to right, COLUMNS per row,
 * with a thin gap so neighbouring tiles can be told apart.
 *
 * Build: gcc svg_preview.c $(pkg-config --cflags --libs sdl2 SDL2_image) -o /tmp/svg_preview
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

#define GAP 8

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s OUT.png SIZE COLUMNS RRGGBB file.svg...\n", argv[0]);
        return 2;
    }
    const char *out = argv[1];
    int size = atoi(argv[2]);
    int cols = atoi(argv[3]);
    unsigned long rgb = strtoul(argv[4], NULL, 16);
    int count = argc - 5;
    if (size <= 0 || cols <= 0) {
        fprintf(stderr, "SIZE and COLUMNS must be positive\n");
        return 2;
    }
    int rows = (count + cols - 1) / cols;

    if (SDL_Init(0) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
        return 1;
    }

    int w = GAP + cols * (size + GAP);
    int h = GAP + rows * (size + GAP);
    SDL_Surface *sheet = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!sheet) {
        fprintf(stderr, "SDL_CreateRGBSurface: %s\n", SDL_GetError());
        return 1;
    }
    /* Darker frame between cells, board colour inside each cell. */
    Uint8 r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    SDL_FillRect(sheet, NULL, SDL_MapRGBA(sheet->format, r / 2, g / 2, b / 2, 255));
    Uint32 board = SDL_MapRGBA(sheet->format, r, g, b, 255);

    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const char *path = argv[5 + i];
        SDL_Rect cell = { GAP + (i % cols) * (size + GAP), GAP + (i / cols) * (size + GAP), size, size };
        SDL_FillRect(sheet, &cell, board);

        SDL_RWops *rw = SDL_RWFromFile(path, "rb");
        SDL_Surface *tile = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : NULL;
        if (rw)
            SDL_RWclose(rw);
        if (!tile) {
            fprintf(stderr, "%s: %s\n", path, IMG_GetError());
            ++failures;
            continue;
        }
        if (tile->w != size || tile->h != size)
            fprintf(stderr, "%s: rendered %dx%d, expected %dx%d\n", path, tile->w, tile->h, size, size);
        SDL_SetSurfaceBlendMode(tile, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(tile, NULL, sheet, &cell);
        SDL_FreeSurface(tile);
    }

    if (IMG_SavePNG(sheet, out) != 0) {
        fprintf(stderr, "IMG_SavePNG %s: %s\n", out, IMG_GetError());
        ++failures;
    }
    SDL_FreeSurface(sheet);
    IMG_Quit();
    SDL_Quit();
    return failures ? 1 : 0;
}
