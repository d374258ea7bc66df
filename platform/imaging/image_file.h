// Image and video files of the imaging layer: read and written image by image,
// in the formats of the registry ("AVI" first once registered, then "TIFF", "JPEG",
// "PNG", "GIF", "BMP", "RAS", "LED", "SGI", "PCX", "TGA", "PNM", "ICO", "KRN").
#pragma once

#include <cstdint>

#include "image.h"

struct ImageFile;  // an open file, for reading or for writing

// Adds the "AVI" format ahead of the built-in formats. Call before any other file operation.
void img_register_avi_format();

// Fills names with the registered format names in registration order; count = their number.
void img_format_list(const char** names, int* count);

// Opens path for reading with the first format that accepts it: first the formats whose
// extension list holds the file's extension, then all others in registration order.
// Null with *error set when none does (error may be null).
ImageFile* img_file_open(const char* path, int* error);

// format and compression, when not null, receive the format name and compression
// (at most 10 and 20 characters); count, when not null, the number of images.
void img_file_get_info(ImageFile* file, char* format, char* compression, int* count);

// Reads the header of image index. Returns 0 and fills the non-null outputs, or an
// error code and writes nothing. A Map image with an all-grey palette is reported as
// Gray, one with at most two entries, each black or white, as Binary.
int img_file_read_info(ImageFile* file, int index, int* width, int* height, int* color_mode,
                       int* data_type);

// Reads the pixels of the image whose header was read last, bottom row first unless
// flags holds IMG_TOPDOWN. With bitmap 1 the data type becomes byte; Map, Gray and Binary
// images arrive as one byte per pixel, every other colour space as RGB (packed when flags
// holds IMG_PACKED, else three planes).
int img_file_read_data(ImageFile* file, void* buffer, int bitmap, int flags);

// The palette of the image read last (at most 256 entries of 0x00RRGGBB) and its count.
void img_file_get_palette(ImageFile* file, std::uint32_t* palette, int* count);

// Creates path (replacing an existing file) for writing in the format named exactly; the
// images are written in place as they come. Null with *error set: 3 for an unknown format
// name, 1 when the file cannot be created: also when path names something other than a
// regular file (a folder, FIFO or device, refused without waiting on it) or a file that
// an open file of this layer writes (which is left untouched).
ImageFile* img_file_create(const char* path, const char* format, int* error);

// As img_file_create, but the images go to a temporary file in path's folder that takes
// the name at img_file_close only when every write succeeded; otherwise it is removed and
// whatever path held stays.
ImageFile* img_file_replace(const char* path, const char* format, int* error);

// 1 when path names a file that an open file of this layer writes in place, else 0.
int img_file_in_use(const char* path);

// Palette of the next image written (Map images).
void img_file_set_palette(ImageFile* file, const std::uint32_t* palette, int count);

// Checks that the format can store such an image (4: colour space or data type,
// 5: compression), then writes the header of the next image.
int img_file_write_info(ImageFile* file, int width, int height, int color_mode, int data_type);

// Writes the pixels, bottom row first, in the colour mode of the last header.
int img_file_write_data(ImageFile* file, const void* pixels);

// Palette (Map images), header and first plane of image. Returns the first error.
int img_file_save_image(ImageFile* file, const Image* image);

// Finishes and closes the file. A "TIFF", "GIF" or "AVI" file written in place keeps every
// image whose pixels were written without error, also after a failed one. Returns the error
// of finishing; for img_file_replace, that of the first failed write when the file was not
// put in place.
int img_file_close(ImageFile* file);
