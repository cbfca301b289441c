/*
 * compose_preview: stack the critter's part SVGs the way the game does and
 * write the poses side by side as one PNG, so joints can be checked under
 * rotation with the same rasteriser the game uses (SDL2_image).
 *
 *   compose_preview OUT.png SIZE COLUMNS RRGGBB DIR POSE [POSE ...]
 *
 * DIR holds parts.txt ("name pivotX pivotY root|head", back to front) and
 * one NAME.svg per part, all drawn on the same 256 x 256 canvas. Each POSE is
 * a comma-separated list of the parts to draw; a part may carry a rotation
 * in degrees (clockwise, about its pivot) and an offset in canvas units:
 *
 *   body,head@10,ear_left@-15,eyes_open,mouth_closed@0@0@2
 *
 * Parts marked "head" follow the head's rotation and offset, exactly as if
 * they were children of it. The token "root@0@DX@DY" moves the whole critter
 * (a hop), and "pivots" marks every drawn part's pivot with a small cross.
 * Parts are always drawn in parts.txt order, whatever the order in POSE.
 *
 * Build: gcc compose_preview.c $(pkg-config --cflags --libs sdl2 SDL2_image) -lm -o /tmp/compose_preview
 */
#include <SDL.h>
#include <SDL_image.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define GAP 8
#define CANVAS 256.0
#define MAX_PARTS 64

struct part {
    char name[64];
    double px, py;
    int follows_head;
    SDL_Texture *tex;
};

struct placed {
    int shown;
    double angle, dx, dy;
};

static struct part parts[MAX_PARTS];
static int part_count;

static int find_part(const char *name)
{
    for (int i = 0; i < part_count; ++i)
        if (strcmp(parts[i].name, name) == 0)
            return i;
    return -1;
}

static int load_parts(const char *dir)
{
    char path[8192];
    snprintf(path, sizeof path, "%.4000s/parts.txt", dir);
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", path);
        return -1;
    }
    char line[256];
    int seen_head = 0;
    while (fgets(line, sizeof line, f)) {
        char name[64], parent[16];
        double x, y;
        if (line[0] == '#' || line[0] == '\n')
            continue;
        if (sscanf(line, "%63s %lf %lf %15s", name, &x, &y, parent) != 4) {
            fprintf(stderr, "%s: bad line: %s", path, line);
            fclose(f);
            return -1;
        }
        if (part_count == MAX_PARTS) {
            fprintf(stderr, "%s: too many parts\n", path);
            fclose(f);
            return -1;
        }
        struct part *p = &parts[part_count++];
        snprintf(p->name, sizeof p->name, "%s", name);
        p->px = x;
        p->py = y;
        p->follows_head = strcmp(parent, "head") == 0;
        if (!p->follows_head && strcmp(parent, "root") != 0)
            fprintf(stderr, "%s: %s: parent should be root or head, not %s\n", path, name, parent);
        if (strcmp(name, "head") == 0)
            seen_head = 1;
        else if (p->follows_head && !seen_head)
            fprintf(stderr, "%s: %s follows the head but is listed before it\n", path, name);
        if (x < 0 || y < 0 || x > CANVAS || y > CANVAS)
            fprintf(stderr, "%s: %s: pivot outside the canvas\n", path, name);
    }
    fclose(f);
    return 0;
}

static SDL_Texture *load_svg(SDL_Renderer *ren, const char *dir, const char *name, int size)
{
    char path[8192];
    snprintf(path, sizeof path, "%.4000s/%.100s.svg", dir, name);
    SDL_RWops *rw = SDL_RWFromFile(path, "rb");
    SDL_Surface *s = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : NULL;
    if (rw)
        SDL_RWclose(rw);
    if (!s) {
        fprintf(stderr, "%s: %s\n", path, IMG_GetError());
        return NULL;
    }
    if (s->w != size || s->h != size)
        fprintf(stderr, "%s: rendered %dx%d, expected %dx%d\n", path, s->w, s->h, size, size);
    SDL_Texture *t = SDL_CreateTextureFromSurface(ren, s);
    SDL_FreeSurface(s);
    if (t)
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

/* Reads one POSE; returns the number of unknown parts named in it. */
static int parse_pose(const char *text, struct placed *pl, struct placed *root, int *pivots)
{
    int bad = 0;
    char *copy = strdup(text);
    memset(pl, 0, sizeof(struct placed) * MAX_PARTS);
    memset(root, 0, sizeof *root);
    *pivots = 0;
    for (char *tok = strtok(copy, ","); tok; tok = strtok(NULL, ",")) {
        char *fields[4] = { tok, NULL, NULL, NULL };
        for (int k = 1; k < 4; ++k) {
            char *at = fields[k - 1] ? strchr(fields[k - 1], '@') : NULL;
            if (!at)
                break;
            *at = '\0';
            fields[k] = at + 1;
        }
        struct placed v = { 1, fields[1] ? atof(fields[1]) : 0, fields[2] ? atof(fields[2]) : 0,
                            fields[3] ? atof(fields[3]) : 0 };
        if (strcmp(fields[0], "pivots") == 0) {
            *pivots = 1;
            continue;
        }
        if (strcmp(fields[0], "root") == 0) {
            *root = v;
            continue;
        }
        int i = find_part(fields[0]);
        if (i < 0) {
            fprintf(stderr, "pose \"%s\": no part named %s\n", text, fields[0]);
            ++bad;
            continue;
        }
        pl[i] = v;
    }
    free(copy);
    return bad;
}

static void draw_cross(SDL_Renderer *ren, int x, int y)
{
    SDL_SetRenderDrawColor(ren, 230, 20, 60, 255);
    SDL_RenderDrawLine(ren, x - 4, y, x + 4, y);
    SDL_RenderDrawLine(ren, x, y - 4, x, y + 4);
}

int main(int argc, char **argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: %s OUT.png SIZE COLUMNS RRGGBB DIR POSE [POSE ...]\n"
                        "  POSE: comma-separated part[@degrees[@dx@dy]], plus root@0@dx@dy and pivots\n",
                argv[0]);
        return 2;
    }
    const char *out = argv[1];
    int size = atoi(argv[2]);
    int cols = atoi(argv[3]);
    unsigned long rgb = strtoul(argv[4], NULL, 16);
    const char *dir = argv[5];
    int count = argc - 6;
    if (size <= 0 || cols <= 0) {
        fprintf(stderr, "SIZE and COLUMNS must be positive\n");
        return 2;
    }
    if (cols > count)
        cols = count;
    int rows = (count + cols - 1) / cols;
    double k = size / CANVAS;

    if (SDL_Init(0) != 0 || (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        fprintf(stderr, "init: %s\n", SDL_GetError());
        return 1;
    }
    if (load_parts(dir) != 0)
        return 1;

    int w = GAP + cols * (size + GAP), h = GAP + rows * (size + GAP);
    SDL_Surface *sheet = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    /* Smooth rotation, as the game's renderer filters its textures. */
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_Renderer *ren = sheet ? SDL_CreateSoftwareRenderer(sheet) : NULL;
    if (!ren) {
        fprintf(stderr, "renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);

    int failures = 0;
    for (int i = 0; i < part_count; ++i) {
        parts[i].tex = load_svg(ren, dir, parts[i].name, size);
        if (!parts[i].tex)
            ++failures;
    }

    Uint8 r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    SDL_SetRenderDrawColor(ren, r / 2, g / 2, b / 2, 255);
    SDL_RenderClear(ren);

    int head = find_part("head");
    for (int c = 0; c < count; ++c) {
        struct placed pl[MAX_PARTS], root;
        int pivots;
        failures += parse_pose(argv[6 + c], pl, &root, &pivots);
        int ox = GAP + (c % cols) * (size + GAP), oy = GAP + (c / cols) * (size + GAP);
        SDL_Rect cell = { ox, oy, size, size };
        SDL_SetRenderDrawColor(ren, r, g, b, 255);
        SDL_RenderFillRect(ren, &cell);
        SDL_RenderSetClipRect(ren, &cell);

        double crosses[MAX_PARTS][2];
        int ncross = 0;
        for (int i = 0; i < part_count; ++i) {
            if (!pl[i].shown || !parts[i].tex)
                continue;
            /* Where the pivot ends up and the total turn: the part's own
             * rotation about its pivot, then the head's about the neck. */
            double qx = parts[i].px + pl[i].dx, qy = parts[i].py + pl[i].dy;
            double angle = pl[i].angle;
            if (parts[i].follows_head && head >= 0 && i != head) {
                double a = pl[head].angle * M_PI / 180.0;
                double hx = parts[head].px, hy = parts[head].py;
                double rx = qx - hx, ry = qy - hy;
                qx = hx + rx * cos(a) - ry * sin(a) + pl[head].dx;
                qy = hy + rx * sin(a) + ry * cos(a) + pl[head].dy;
                angle += pl[head].angle;
            }
            qx += root.dx;
            qy += root.dy;
            /* The texture is placed so its own pivot pixel lands on q. */
            SDL_Rect dst = { ox + (int)lround((qx - parts[i].px) * k), oy + (int)lround((qy - parts[i].py) * k),
                             size, size };
            SDL_Point centre = { (int)lround(parts[i].px * k), (int)lround(parts[i].py * k) };
            SDL_RenderCopyEx(ren, parts[i].tex, NULL, &dst, angle, &centre, SDL_FLIP_NONE);
            crosses[ncross][0] = ox + qx * k;
            crosses[ncross][1] = oy + qy * k;
            ++ncross;
        }
        if (pivots)
            for (int i = 0; i < ncross; ++i)
                draw_cross(ren, (int)lround(crosses[i][0]), (int)lround(crosses[i][1]));
        SDL_RenderSetClipRect(ren, NULL);
    }
    SDL_RenderPresent(ren);

    if (IMG_SavePNG(sheet, out) != 0) {
        fprintf(stderr, "IMG_SavePNG %s: %s\n", out, IMG_GetError());
        ++failures;
    }
    for (int i = 0; i < part_count; ++i)
        if (parts[i].tex)
            SDL_DestroyTexture(parts[i].tex);
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(sheet);
    IMG_Quit();
    SDL_Quit();
    return failures ? 1 : 0;
}
