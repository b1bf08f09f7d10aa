# The RetroArch checks' screenshots, converted to binary PPM (P6, 8-bit): width, height and
# the RGB bytes row by row.
def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        end = data.index(b'\n', pos)
        fields += data[pos:end].split(b'#')[0].split()
        pos = end + 1
    return int(fields[1]), int(fields[2]), data[pos:]
