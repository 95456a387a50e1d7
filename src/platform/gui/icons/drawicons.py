# Draws the program's small icons (16x16 PNG) from simple shapes.
import struct, zlib, math

def png(path, px):
    raw = b''.join(b'\x00' + bytes(sum((list(p) for p in row), [])) for row in px)
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)) \
        + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def canvas(): return [[(0, 0, 0, 0)] * 16 for _ in range(16)]
def put(c, x, y, col):
    if 0 <= x < 16 and 0 <= y < 16: c[y][x] = col
def line(c, x0, y0, x1, y1, col, w=2):
    n = max(abs(x1 - x0), abs(y1 - y0)) * 4 + 1
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n; y = y0 + (y1 - y0) * i / n
        for dx in range(w):
            for dy in range(w): put(c, int(round(x)) + dx, int(round(y)) + dy, col)
def rect(c, x0, y0, x1, y1, col, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge: put(c, x, y, col)
            elif fill: put(c, x, y, fill)
def tri(c, pts, col):
    (ax, ay), (bx, by), (cx, cy) = pts
    for y in range(16):
        for x in range(16):
            d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
            d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
            d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
            if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)): put(c, x, y, col)

GREEN, RED, BLUE, DARK, WHITE, GREY, YELLOW = (30, 150, 40, 255), (200, 30, 30, 255), (40, 80, 180, 255), (50, 50, 50, 255), (255, 255, 255, 255), (150, 150, 150, 255), (230, 190, 40, 255)
icons = {}
c = canvas(); line(c, 2, 8, 6, 12, GREEN); line(c, 6, 12, 13, 3, GREEN); icons['aceptar'] = c
c = canvas(); line(c, 3, 3, 12, 12, RED); line(c, 12, 3, 3, 12, RED); icons['cancelar'] = c
c = canvas(); rect(c, 3, 1, 12, 14, DARK, WHITE); line(c, 9, 1, 12, 4, DARK, 1); icons['nuevo'] = c
c = canvas(); rect(c, 3, 1, 12, 14, DARK, WHITE); rect(c, 5, 7, 10, 8, RED, RED); icons['borrar'] = c
c = canvas(); rect(c, 2, 2, 13, 13, BLUE, BLUE); rect(c, 4, 2, 11, 6, WHITE, WHITE); rect(c, 5, 9, 10, 13, GREY, GREY); icons['guardar'] = c
c = canvas()
for a in range(0, 360, 5):
    put(c, int(round(6 + 4 * math.cos(math.radians(a)))), int(round(6 + 4 * math.sin(math.radians(a)))), DARK)
line(c, 9, 9, 13, 13, DARK); icons['buscar'] = c
c = canvas(); rect(c, 4, 1, 11, 5, DARK, WHITE); rect(c, 1, 5, 14, 11, DARK, GREY); rect(c, 4, 9, 11, 14, DARK, WHITE); icons['imprimir'] = c
c = canvas(); tri(c, [(1, 2), (14, 2), (8, 9)], BLUE); rect(c, 7, 9, 8, 14, BLUE, BLUE); icons['filtro'] = c
c = canvas(); tri(c, [(12, 2), (12, 13), (5, 8)], DARK); rect(c, 3, 2, 4, 13, DARK, DARK); icons['primero'] = c
c = canvas(); tri(c, [(11, 2), (11, 13), (4, 8)], DARK); icons['anterior'] = c
c = canvas(); tri(c, [(4, 2), (4, 13), (11, 8)], DARK); icons['siguiente'] = c
c = canvas(); tri(c, [(3, 2), (3, 13), (10, 8)], DARK); rect(c, 11, 2, 12, 13, DARK, DARK); icons['ultimo'] = c
c = canvas()
for a in range(30, 330, 5):
    put(c, int(round(8 + 5 * math.cos(math.radians(a)))), int(round(8 + 5 * math.sin(math.radians(a)))), GREEN)
    put(c, int(round(8 + 4 * math.cos(math.radians(a)))), int(round(8 + 4 * math.sin(math.radians(a)))), GREEN)
tri(c, [(10, 1), (15, 5), (10, 7)], GREEN); icons['refrescar'] = c
c = canvas(); rect(c, 1, 3, 14, 13, DARK, YELLOW); rect(c, 1, 2, 6, 3, DARK, YELLOW); icons['carpeta'] = c
for name, px in icons.items(): png(name + '.png', px)
print(' '.join(sorted(icons)))
