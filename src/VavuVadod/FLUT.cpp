/*
 * Holds a table of 16-bit values, borrowed or owned, with an index mask derived from its size.
 */
#include "VavuVadod.h"
#include <string.h>

// Answers the largest 2^n - 1 that is a valid index: 255 for 256 entries, 511 for 1000, 0 for one
// or none.
static uint32_t MaskForSize(uint32_t size) {
    if (size >= 0x10000)
        return 0xFFFF;
    // Smaller tables are never indexed past their end.
    uint32_t mask = 0;
    while (size && ((mask << 1) | 1) <= size - 1)
        mask = (mask << 1) | 1;
    return mask;
}

FLUT::FLUT() : m_Table(nullptr), m_Mask(0), m_Size(0), m_Owns(0) {}

FLUT::FLUT(uint16_t* table, uint32_t size, bool owns)
    : m_Table(table), m_Mask(MaskForSize(size)), m_Size(table ? size : 0), m_Owns(owns ? 1 : 0) {}

FLUT::FLUT(uint32_t size)
    : m_Table(new uint16_t[size ? size : 1]), m_Mask(MaskForSize(size)), m_Size(size), m_Owns(1) {
    memset(m_Table, 0, sizeof(uint16_t) * (size ? size : 1));
}

FLUT::~FLUT() {
    if (m_Owns)
        delete[] m_Table;
}
