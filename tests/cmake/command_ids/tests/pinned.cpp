// A test pins the stored numbers in its tables; a comparison is still named.
const HotkeyRow expected[] = {{"Sega Pico Storyware: Next Page", 2804, 34}};

int pages(int id) { return id == 2805; }
