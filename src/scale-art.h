// The pictures and icons the build rendered for each step of the scale, as PNG data.
#ifndef TUV_SCALE_ART_H
#define TUV_SCALE_ART_H

struct scaled_art_t {
  // The picture's name as the window knows it (i90), or iconN for the N pixel icon.
  const char *name;
  // The step of the scale, in percent; 100 for the design's own pictures.
  int percent;
  int size;
  const unsigned char *png;
  unsigned length;
};

extern const scaled_art_t scaled_art[];
extern const unsigned scaled_art_count;

#endif
