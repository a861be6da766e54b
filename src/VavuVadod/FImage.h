// Image wrappers over pixel memory owned by someone else: destroying a
// wrapper leaves the pixels alone.
#pragma once
#include <stdint.h>

class FImage {
public:
    FImage(void* pixels, int32_t width, int32_t height, int32_t stride)
        : m_Pixels(pixels), m_Width(width), m_Height(height), m_Stride(stride) {}
    virtual ~FImage() {}
    virtual int GetPixelType() const = 0;

    void*   GetPixels() const { return m_Pixels; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetStride() const { return m_Stride; }
    uint8_t* Row(int32_t y) const { return (uint8_t*)m_Pixels + (intptr_t)y * m_Stride; }

protected:
    void*   m_Pixels;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Stride;
};

enum {
    F_PIXEL_GRAY16 = 4,
    F_PIXEL_RGB24  = 7,
    F_PIXEL_RGB48  = 15,
    F_PIXEL_RGB16  = 16
};

// Working image: three signed 16-bit values R, G, B per pixel.
class FImageRGB16 : public FImage {
public:
    FImageRGB16(void* pixels, int32_t width, int32_t height, int32_t stride)
        : FImage(pixels, width, height, stride) {}
    int GetPixelType() const override { return F_PIXEL_RGB16; }
    int16_t* Pixel(int32_t x, int32_t y) const { return (int16_t*)Row(y) + (intptr_t)x * 3; }
};

// One signed 16-bit value per pixel: luminance or detail plane.
class FImageGray16 : public FImage {
public:
    FImageGray16(void* pixels, int32_t width, int32_t height, int32_t stride)
        : FImage(pixels, width, height, stride) {}
    int GetPixelType() const override { return F_PIXEL_GRAY16; }
    int16_t* Line(int32_t y) const { return (int16_t*)Row(y); }
};

// Output: three bytes per pixel.
class FImageRGB24 : public FImage {
public:
    FImageRGB24(void* pixels, int32_t width, int32_t height, int32_t stride)
        : FImage(pixels, width, height, stride) {}
    int GetPixelType() const override { return F_PIXEL_RGB24; }
};

// Output: three unsigned 16-bit values per pixel.
class FImageRGB48 : public FImage {
public:
    FImageRGB48(void* pixels, int32_t width, int32_t height, int32_t stride)
        : FImage(pixels, width, height, stride) {}
    int GetPixelType() const override { return F_PIXEL_RGB48; }
};
