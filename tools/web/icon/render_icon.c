/* Renders an SVG at SIZE x SIZE pixels into a PNG through SDL2_image: render_icon IN.svg SIZE OUT.png */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>

/* Loads the SVG already scaled, refuses it unless it fills the square, then saves it; exits with 2
   for bad arguments, 1 for a failed step, 0 otherwise. */
int main(int argc, char **argv) {
    if (argc != 4 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: %s IN.svg SIZE OUT.png\n", argv[0]);
        return 2;
    }
    int size = atoi(argv[2]);
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
        return 1;
    }
    SDL_RWops *rw = SDL_RWFromFile(argv[1], "rb");
    SDL_Surface *picture = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : NULL;
    /* The loader leaves the stream open, even on failure. */
    if (rw) SDL_RWclose(rw);
    /* Scaling keeps the aspect ratio, so a 200x100 drawing at SIZE 64 arrives as 64x32 and is
       rejected. */
    if (!picture || picture->w != size || picture->h != size) {
        fprintf(stderr, "%s: %s\n", argv[1], picture ? "not square" : IMG_GetError());
        return 1;
    }
    int failed = IMG_SavePNG(picture, argv[3]) != 0;
    if (failed) fprintf(stderr, "%s: %s\n", argv[3], IMG_GetError());
    SDL_FreeSurface(picture);
    IMG_Quit();
    return failed;
}
