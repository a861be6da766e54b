// Lossless JPEG transformation on libjpeg's coefficient interface.
//
// The source file is read whole, its quantised DCT blocks are rearranged in
// libjpeg's virtual block arrays and written again with the same quantisation
// tables; all APPn and COM markers are carried over (the Exif APP1 rewritten to
// the new size and with its thumbnail turned). The new file is produced in
// memory and only then written beside the destination under a temporary name
// and moved over it, so a failure at any point leaves the destination as it
// was.
#include "JpegTransform.h"

#include <windows.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

const size_t kStartSearch = 1024;  // the JPEG start must begin within this many bytes
const uint64_t kMaxFileSize = 1024ull * 1024 * 1024;

bool IsValidCode(int code) { return code >= TRANSFORM_NONE && code <= TRANSFORM_ROT_270; }

constexpr bool IsTransposing(int code) {
  return code == TRANSFORM_TRANSPOSE || code == TRANSFORM_TRANSVERSE || code == TRANSFORM_ROT_90 ||
         code == TRANSFORM_ROT_270;
}

// Offset of the first FF D8 FF that begins within the first 1024 bytes, or -1.
long FindJpegStart(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < kStartSearch && i + 2 < n; ++i)
    if (p[i] == 0xFF && p[i + 1] == 0xD8 && p[i + 2] == 0xFF) return long(i);
  return -1;
}

// Size after the transform, with W and H the picture size and mcuW x mcuH the
// MCU size in pixels: edges that a transform would move are cut to whole MCUs.
void TransformedSize(uint32_t w, uint32_t h, uint32_t mcuW, uint32_t mcuH, int code, uint32_t* outW,
                     uint32_t* outH) {
  const uint32_t wt = w / mcuW * mcuW;
  const uint32_t ht = h / mcuH * mcuH;
  switch (code) {
    case TRANSFORM_FLIP_H: *outW = wt; *outH = h; break;
    case TRANSFORM_FLIP_V: *outW = w; *outH = ht; break;
    case TRANSFORM_TRANSPOSE: *outW = h; *outH = w; break;
    case TRANSFORM_TRANSVERSE: *outW = ht; *outH = wt; break;
    case TRANSFORM_ROT_90: *outW = ht; *outH = w; break;
    case TRANSFORM_ROT_180: *outW = wt; *outH = ht; break;
    case TRANSFORM_ROT_270: *outW = h; *outH = wt; break;
    default: *outW = w; *outH = h; break;
  }
}

// MCU size of a decoded header. A one-component picture is coded in single
// blocks whatever sampling factors it declares, so its MCU is one block.
void McuSize(const jpeg_decompress_struct& s, uint32_t* mcuW, uint32_t* mcuH) {
  const bool single = s.num_components == 1;
  *mcuW = DCTSIZE * uint32_t(single ? 1 : s.max_h_samp_factor);
  *mcuH = DCTSIZE * uint32_t(single ? 1 : s.max_v_samp_factor);
}

// ---------------------------------------------------------------------------
// libjpeg error handling: fatal errors jump back to the operation; warnings
// that mean the coded data is damaged are fatal too, so that a damaged file is
// never rewritten as if it were whole.

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

bool IsDamageWarning(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void OnErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

void OnEmitMessage(j_common_ptr c, int level) {
  if (level < 0) {
    if (IsDamageWarning(c->err->msg_code)) OnErrorExit(c);
    c->err->num_warnings++;
  }
}

void OnOutputMessage(j_common_ptr) {}

void InitError(JpegError* e) {
  jpeg_std_error(&e->pub);
  e->pub.error_exit = OnErrorExit;
  e->pub.emit_message = OnEmitMessage;
  e->pub.output_message = OnOutputMessage;
}

// ---------------------------------------------------------------------------
// Compressed output into a growing byte vector.

struct VectorDest {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

void VectorInit(j_compress_ptr c) {
  VectorDest* d = reinterpret_cast<VectorDest*>(c->dest);
  bool ok = true;
  try {
    d->out->resize(std::max<size_t>(d->out->capacity(), 65536));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
  d->pub.next_output_byte = d->out->data();
  d->pub.free_in_buffer = d->out->size();
}

boolean VectorEmpty(j_compress_ptr c) {
  VectorDest* d = reinterpret_cast<VectorDest*>(c->dest);
  const size_t used = d->out->size();
  bool ok = true;
  try {
    d->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  d->pub.next_output_byte = d->out->data() + used;
  d->pub.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void VectorTerm(j_compress_ptr c) {
  VectorDest* d = reinterpret_cast<VectorDest*>(c->dest);
  d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

// ---------------------------------------------------------------------------
// Block transforms. Coefficients are in natural order, k = row * 8 + column;
// mirroring a block negates the odd frequencies along the mirrored axis.

template <int Code>
inline void TransformBlock(const JCOEF* s, JCOEF* d) {
  for (int i = 0; i < DCTSIZE; ++i) {
    for (int j = 0; j < DCTSIZE; ++j) {
      JCOEF v;
      bool negate;
      if (IsTransposing(Code)) {
        v = s[j * DCTSIZE + i];
        negate = Code == TRANSFORM_TRANSVERSE ? ((i + j) & 1) != 0
                 : Code == TRANSFORM_ROT_90   ? (j & 1) != 0
                 : Code == TRANSFORM_ROT_270  ? (i & 1) != 0
                                              : false;
      } else {
        v = s[i * DCTSIZE + j];
        negate = Code == TRANSFORM_FLIP_H   ? (j & 1) != 0
                 : Code == TRANSFORM_FLIP_V ? (i & 1) != 0
                 : Code == TRANSFORM_ROT_180 ? ((i + j) & 1) != 0
                                             : false;
      }
      d[i * DCTSIZE + j] = negate ? JCOEF(-v) : v;
    }
  }
}

struct ComponentGeometry {
  JDIMENSION wholeW;  // blocks across the whole MCUs of the source
  JDIMENSION wholeH;
  JDIMENSION srcRows; // block rows of the source array
  JDIMENSION dstW;    // blocks of the destination array
  JDIMENSION dstH;
  int dstV;           // rows per destination iMCU row
};

// Mirrors the whole-MCU part of every row of the source arrays in place.
void FlipHorizontalInPlace(j_decompress_ptr src, jvirt_barray_ptr* arrays, const ComponentGeometry* g) {
  for (int ci = 0; ci < src->num_components; ++ci) {
    const JDIMENSION n = g[ci].wholeW;
    for (JDIMENSION y = 0; y < g[ci].srcRows; ++y) {
      JBLOCKROW row = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), arrays[ci], y, 1, TRUE)[0];
      for (JDIMENSION x = 0; x < n / 2; ++x) {
        JBLOCK a, b;
        TransformBlock<TRANSFORM_FLIP_H>(row[x], a);
        TransformBlock<TRANSFORM_FLIP_H>(row[n - 1 - x], b);
        memcpy(row[x], b, sizeof(JBLOCK));
        memcpy(row[n - 1 - x], a, sizeof(JBLOCK));
      }
      if (n & 1) {
        JBLOCK a;
        TransformBlock<TRANSFORM_FLIP_H>(row[n / 2], a);
        memcpy(row[n / 2], a, sizeof(JBLOCK));
      }
    }
  }
}

template <int Code>
void TransformInto(j_decompress_ptr src, jvirt_barray_ptr* srcArrays, jvirt_barray_ptr* dstArrays,
                   const ComponentGeometry* g) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(src);
  for (int ci = 0; ci < src->num_components; ++ci) {
    const ComponentGeometry& c = g[ci];
    for (JDIMENSION y0 = 0; y0 < c.dstH; y0 += c.dstV) {
      JBLOCKARRAY drows = (*src->mem->access_virt_barray)(common, dstArrays[ci], y0, JDIMENSION(c.dstV), TRUE);
      if (!IsTransposing(Code)) {
        for (int r = 0; r < c.dstV; ++r) {
          const JDIMENSION y = y0 + r;
          const JDIMENSION sy = (Code == TRANSFORM_FLIP_V || Code == TRANSFORM_ROT_180) ? c.wholeH - 1 - y : y;
          JBLOCKROW srow = (*src->mem->access_virt_barray)(common, srcArrays[ci], sy, 1, FALSE)[0];
          JBLOCKROW drow = drows[r];
          if (Code == TRANSFORM_ROT_180) {
            for (JDIMENSION x = 0; x < c.dstW; ++x) TransformBlock<Code>(srow[c.wholeW - 1 - x], drow[x]);
          } else {
            for (JDIMENSION x = 0; x < c.dstW; ++x) TransformBlock<Code>(srow[x], drow[x]);
          }
        }
      } else {
        // Destination column x comes from source row sy; destination row y
        // from source column sx.
        for (JDIMENSION x = 0; x < c.dstW; ++x) {
          const JDIMENSION sy = (Code == TRANSFORM_TRANSVERSE || Code == TRANSFORM_ROT_90) ? c.wholeH - 1 - x : x;
          JBLOCKROW srow = (*src->mem->access_virt_barray)(common, srcArrays[ci], sy, 1, FALSE)[0];
          for (int r = 0; r < c.dstV; ++r) {
            const JDIMENSION y = y0 + r;
            const JDIMENSION sx = (Code == TRANSFORM_TRANSVERSE || Code == TRANSFORM_ROT_270) ? c.wholeW - 1 - y : y;
            TransformBlock<Code>(srow[sx], drows[r][x]);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// One transformation from bytes to bytes. Everything that must survive a
// jump back from libjpeg lives here, on the heap.

struct Job {
  JpegError err;
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  bool srcMade = false;
  bool dstMade = false;
  VectorDest dest;
  std::vector<uint8_t>* out = nullptr;
  std::vector<uint8_t> exifPayload;          // replacement for exifMarker's data
  jpeg_saved_marker_ptr exifMarker = nullptr;

  ~Job() {
    if (dstMade) jpeg_destroy_compress(&dst);
    if (srcMade) jpeg_destroy_decompress(&src);
  }
};

bool IsMarkerWithPrefix(jpeg_saved_marker_ptr m, int marker, const char* prefix, size_t n) {
  return m->marker == marker && m->data_length >= n && memcmp(m->data, prefix, n) == 0;
}

int TransformBuffer(const uint8_t* data, size_t len, int code, bool fullExif, std::vector<uint8_t>* out);

// Prepares the new Exif payload of the job, when there is Exif data to rewrite.
int PrepareExif(Job* j, int code, uint32_t oldW, uint32_t oldH, uint32_t newW, uint32_t newH, bool fullExif) {
  jpeg_saved_marker_ptr first = j->src.marker_list;
  const bool firstIsExif = first != nullptr && IsMarkerWithPrefix(first, JPEG_APP0 + 1, "Exif\0\0", 6);
  if (fullExif) {
    jpeg_saved_marker_ptr m = j->src.marker_list;
    while (m != nullptr && !IsMarkerWithPrefix(m, JPEG_APP0 + 1, "Exif\0\0", 6)) m = m->next;
    if (m != nullptr && IsExifPayload(m->data, m->data_length)) {
      std::vector<uint8_t> payload(m->data, m->data + m->data_length);
      ExifInfo info;
      info.NewWidth = newW;
      info.NewHeight = newH;
      if (ParseExifHeader(payload.data(), payload.size(), &info) != JPEGX_OK) return JPEGX_ERR_JPEG;
      std::vector<uint8_t> thumb;
      if (info.ThumbnailOffset != 0 && info.ThumbnailLength != 0) {
        const uint8_t* t = payload.data() + 6 + info.ThumbnailOffset;
        if (TransformBuffer(t, info.ThumbnailLength, code, false, &thumb) != JPEGX_OK) return JPEGX_ERR_JPEG;
      }
      if (BuildExifApp1(payload.data(), payload.size(), info, thumb.data(), thumb.size(), &j->exifPayload) !=
          JPEGX_OK)
        return JPEGX_ERR_JPEG;
      j->exifMarker = m;
      return JPEGX_OK;
    }
  }
  if (firstIsExif && (newW != oldW || newH != oldH)) {
    j->exifPayload.assign(first->data, first->data + first->data_length);
    AdjustExifDimensions(j->exifPayload.data() + 6, j->exifPayload.size() - 6, newW, newH);
    j->exifMarker = first;
  }
  return JPEGX_OK;
}

int RunJob(Job* j, const uint8_t* data, size_t len, int code, bool fullExif) {
  jpeg_decompress_struct* src = &j->src;
  jpeg_compress_struct* dst = &j->dst;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(src);

  jpeg_mem_src(src, data, static_cast<unsigned long>(len));
  for (int m = 0; m < 16; ++m) jpeg_save_markers(src, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(src, JPEG_COM, 0xFFFF);
  jpeg_read_header(src, TRUE);

  const bool single = src->num_components == 1;
  const bool transposing = IsTransposing(code);
  uint32_t mcuW, mcuH, outW, outH;
  McuSize(*src, &mcuW, &mcuH);
  TransformedSize(src->image_width, src->image_height, mcuW, mcuH, code, &outW, &outH);
  if (outW == 0 || outH == 0) return JPEGX_ERR_EMPTY;

  int r = PrepareExif(j, code, src->image_width, src->image_height, outW, outH, fullExif);
  if (r != JPEGX_OK) return r;

  // Geometry of every component, and the destination arrays (requested before
  // the source's arrays are realised by jpeg_read_coefficients).
  const int maxH = single ? 1 : src->max_h_samp_factor;
  const int maxV = single ? 1 : src->max_v_samp_factor;
  const JDIMENSION dstMcuW = DCTSIZE * JDIMENSION(transposing ? maxV : maxH);
  const JDIMENSION dstMcuH = DCTSIZE * JDIMENSION(transposing ? maxH : maxV);
  const JDIMENSION dstMcuCols = (outW + dstMcuW - 1) / dstMcuW;
  const JDIMENSION dstMcuRows = (outH + dstMcuH - 1) / dstMcuH;
  ComponentGeometry geo[MAX_COMPONENTS];
  jvirt_barray_ptr* dstArrays = nullptr;
  if (code >= TRANSFORM_FLIP_V)
    dstArrays = static_cast<jvirt_barray_ptr*>(
        (*src->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * size_t(src->num_components)));
  for (int ci = 0; ci < src->num_components; ++ci) {
    const jpeg_component_info& comp = src->comp_info[ci];
    const int h = single ? 1 : comp.h_samp_factor;
    const int v = single ? 1 : comp.v_samp_factor;
    const int dh = transposing ? v : h;
    const int dv = transposing ? h : v;
    ComponentGeometry& g = geo[ci];
    g.wholeW = src->image_width / (DCTSIZE * JDIMENSION(maxH)) * JDIMENSION(h);
    g.wholeH = src->image_height / (DCTSIZE * JDIMENSION(maxV)) * JDIMENSION(v);
    g.srcRows = (src->image_height + DCTSIZE * maxV - 1) / (DCTSIZE * maxV) * JDIMENSION(v);
    g.dstW = dstMcuCols * JDIMENSION(dh);
    g.dstH = dstMcuRows * JDIMENSION(dv);
    g.dstV = dv;
    if (dstArrays != nullptr)
      dstArrays[ci] = (*src->mem->request_virt_barray)(common, JPOOL_IMAGE, FALSE, g.dstW, g.dstH, JDIMENSION(dv));
  }

  jvirt_barray_ptr* srcArrays = jpeg_read_coefficients(src);

  jpeg_copy_critical_parameters(src, dst);
  dst->image_width = outW;
  dst->image_height = outH;
  for (int ci = 0; ci < dst->num_components; ++ci) {
    jpeg_component_info& comp = dst->comp_info[ci];
    if (single) {
      comp.h_samp_factor = comp.v_samp_factor = 1;
    } else if (transposing) {
      const int t = comp.h_samp_factor;
      comp.h_samp_factor = comp.v_samp_factor;
      comp.v_samp_factor = t;
    }
  }
  if (transposing) {
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
      JQUANT_TBL* q = dst->quant_tbl_ptrs[t];
      if (q == nullptr) continue;
      for (int i = 0; i < DCTSIZE; ++i)
        for (int k = i + 1; k < DCTSIZE; ++k) {
          const UINT16 a = q->quantval[i * DCTSIZE + k];
          q->quantval[i * DCTSIZE + k] = q->quantval[k * DCTSIZE + i];
          q->quantval[k * DCTSIZE + i] = a;
        }
    }
  }
  jpeg_saved_marker_ptr first = src->marker_list;
  if (first != nullptr && IsMarkerWithPrefix(first, JPEG_APP0 + 1, "Exif\0\0", 6)) dst->write_JFIF_header = FALSE;

  j->dest.pub.init_destination = VectorInit;
  j->dest.pub.empty_output_buffer = VectorEmpty;
  j->dest.pub.term_destination = VectorTerm;
  j->dest.out = j->out;
  dst->dest = &j->dest.pub;

  jpeg_write_coefficients(dst, dstArrays != nullptr ? dstArrays : srcArrays);

  for (jpeg_saved_marker_ptr m = src->marker_list; m != nullptr; m = m->next) {
    if (dst->write_JFIF_header && IsMarkerWithPrefix(m, JPEG_APP0, "JFIF\0", 5)) continue;
    if (dst->write_Adobe_marker && IsMarkerWithPrefix(m, JPEG_APP0 + 14, "Adobe", 5)) continue;
    if (m == j->exifMarker)
      jpeg_write_marker(dst, m->marker, j->exifPayload.data(), static_cast<unsigned int>(j->exifPayload.size()));
    else
      jpeg_write_marker(dst, m->marker, m->data, m->data_length);
  }

  switch (code) {
    case TRANSFORM_FLIP_H: FlipHorizontalInPlace(src, srcArrays, geo); break;
    case TRANSFORM_FLIP_V: TransformInto<TRANSFORM_FLIP_V>(src, srcArrays, dstArrays, geo); break;
    case TRANSFORM_TRANSPOSE: TransformInto<TRANSFORM_TRANSPOSE>(src, srcArrays, dstArrays, geo); break;
    case TRANSFORM_TRANSVERSE: TransformInto<TRANSFORM_TRANSVERSE>(src, srcArrays, dstArrays, geo); break;
    case TRANSFORM_ROT_90: TransformInto<TRANSFORM_ROT_90>(src, srcArrays, dstArrays, geo); break;
    case TRANSFORM_ROT_180: TransformInto<TRANSFORM_ROT_180>(src, srcArrays, dstArrays, geo); break;
    case TRANSFORM_ROT_270: TransformInto<TRANSFORM_ROT_270>(src, srcArrays, dstArrays, geo); break;
    default: break;
  }

  jpeg_finish_compress(dst);
  jpeg_finish_decompress(src);
  return JPEGX_OK;
}

int TransformBuffer(const uint8_t* data, size_t len, int code, bool fullExif, std::vector<uint8_t>* out) {
  std::unique_ptr<Job> job(new (std::nothrow) Job);
  if (!job) return JPEGX_ERR_MEMORY;
  Job* j = job.get();
  out->clear();
  j->out = out;
  InitError(&j->err);
  j->src.err = &j->err.pub;
  j->dst.err = &j->err.pub;
  if (setjmp(j->err.jump)) {
    const int r = j->err.pub.msg_code == JERR_OUT_OF_MEMORY ? JPEGX_ERR_MEMORY : JPEGX_ERR_JPEG;
    out->clear();
    return r;
  }
  jpeg_create_decompress(&j->src);
  j->srcMade = true;
  jpeg_create_compress(&j->dst);
  j->dstMade = true;
  bool ok = true;
  int r = JPEGX_OK;
  try {
    // Size the output like the input: usually no growth is needed.
    out->reserve(len + len / 8 + 65536);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) r = RunJob(j, data, len, code, fullExif);
  else r = JPEGX_ERR_MEMORY;
  if (r != JPEGX_OK) out->clear();
  return r;
}

// ---------------------------------------------------------------------------
// Files.

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() { Close(); }
  bool Close() {
    bool ok = true;
    if (h != INVALID_HANDLE_VALUE) ok = CloseHandle(h) != 0;
    h = INVALID_HANDLE_VALUE;
    return ok;
  }
};

// Reads the whole file; start receives the offset of the JPEG start.
int ReadJpegFile(const char* path, std::vector<uint8_t>* data, size_t* start) {
  Handle f;
  f.h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f.h == INVALID_HANDLE_VALUE) return JPEGX_ERR_FILE;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.h, &size) || size.QuadPart < 0) return JPEGX_ERR_FILE;
  if (uint64_t(size.QuadPart) > kMaxFileSize) return JPEGX_ERR_MEMORY;
  try {
    data->resize(size_t(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return JPEGX_ERR_MEMORY;
  }
  size_t done = 0;
  while (done < data->size()) {
    const DWORD want = DWORD(std::min<size_t>(data->size() - done, 16u << 20));
    DWORD got = 0;
    if (!ReadFile(f.h, data->data() + done, want, &got, nullptr)) return JPEGX_ERR_FILE;
    if (got == 0) break;
    done += got;
  }
  data->resize(done);
  const long s = FindJpegStart(data->data(), data->size());
  if (s < 0) return JPEGX_ERR_FILE;
  *start = size_t(s);
  return JPEGX_OK;
}

// A new, empty temporary file with the prefix "Exif" in the folder of path.
bool MakeTempFileBeside(const char* path, char* temp) {
  char full[MAX_PATH];
  char* name = nullptr;
  const DWORD n = GetFullPathNameA(path, MAX_PATH, full, &name);
  if (n == 0 || n >= MAX_PATH || name == nullptr || *name == '\0') return false;
  *name = '\0';  // full is now the folder, with its trailing separator
  return GetTempFileNameA(full, "Exif", 0, temp) != 0;
}

// Writes data to a temporary file beside dest and moves it over dest once it
// is complete. An existing destination keeps its attributes and creation
// time; a read-only one is made writable only for the move.
int ReplaceFileWithData(const char* dest, const std::vector<uint8_t>& data) {
  char temp[MAX_PATH];
  if (!MakeTempFileBeside(dest, temp)) return JPEGX_ERR_FILE;

  WIN32_FILE_ATTRIBUTE_DATA old;
  const bool existed = GetFileAttributesExA(dest, GetFileExInfoStandard, &old) != 0;
  if (existed && (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(temp);
    return JPEGX_ERR_FILE;
  }

  bool ok;
  {
    Handle f;
    f.h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = f.h != INVALID_HANDLE_VALUE;
    size_t done = 0;
    while (ok && done < data.size()) {
      const DWORD want = DWORD(std::min<size_t>(data.size() - done, 4u << 20));
      DWORD put = 0;
      ok = WriteFile(f.h, data.data() + done, want, &put, nullptr) && put == want;
      done += put;
    }
    if (ok && existed) SetFileTime(f.h, &old.ftCreationTime, nullptr, nullptr);
    if (ok) ok = FlushFileBuffers(f.h) != 0;
    if (!f.Close()) ok = false;
  }
  if (!ok) {
    DeleteFileA(temp);
    return JPEGX_ERR_FILE;
  }

  const bool readOnly = existed && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly) SetFileAttributesA(dest, old.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!MoveFileExA(temp, dest, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    if (readOnly) SetFileAttributesA(dest, old.dwFileAttributes);
    DeleteFileA(temp);
    return JPEGX_ERR_FILE;
  }
  if (existed) SetFileAttributesA(dest, old.dwFileAttributes);
  return JPEGX_OK;
}

int TransformFile(const char* destPath, const char* srcPath, int code, bool fullExif) {
  if (destPath == nullptr || *destPath == '\0' || srcPath == nullptr || *srcPath == '\0') return JPEGX_ERR_ARG;
  if (!IsValidCode(code)) return JPEGX_ERR_ARG;
  std::vector<uint8_t> data;
  size_t start = 0;
  int r = ReadJpegFile(srcPath, &data, &start);
  if (r != JPEGX_OK) return r;
  std::vector<uint8_t> out;
  r = TransformBuffer(data.data() + start, data.size() - start, code, fullExif, &out);
  if (r != JPEGX_OK) return r;
  std::vector<uint8_t>().swap(data);
  return ReplaceFileWithData(destPath, out);
}

struct HeaderJob {
  JpegError err;
  jpeg_decompress_struct src;
  bool made = false;
  FILE* f = nullptr;
  ~HeaderJob() {
    if (made) jpeg_destroy_decompress(&src);
    if (f != nullptr) fclose(f);
  }
};

}  // namespace

int TransformJpegFile(const char* destPath, const char* srcPath, int code, int keepExif) {
  return TransformFile(destPath, srcPath, code, keepExif != 0);
}

int TransformJpegCoefficients(const char* destPath, const char* srcPath, int code) {
  return TransformFile(destPath, srcPath, code, false);
}

int GetTransformedJpegSize(const char* path, int* width, int* height, int code) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (path == nullptr || *path == '\0' || width == nullptr || height == nullptr || !IsValidCode(code))
    return JPEGX_ERR_ARG;
  std::unique_ptr<HeaderJob> job(new (std::nothrow) HeaderJob);
  if (!job) return JPEGX_ERR_MEMORY;
  HeaderJob* j = job.get();
  j->f = fopen(path, "rb");
  if (j->f == nullptr) return JPEGX_ERR_FILE;
  uint8_t head[kStartSearch + 2];
  const size_t n = fread(head, 1, sizeof head, j->f);
  const long start = FindJpegStart(head, n);
  if (start < 0 || fseek(j->f, start, SEEK_SET) != 0) return JPEGX_ERR_FILE;

  InitError(&j->err);
  j->src.err = &j->err.pub;
  if (setjmp(j->err.jump)) return j->err.pub.msg_code == JERR_OUT_OF_MEMORY ? JPEGX_ERR_MEMORY : JPEGX_ERR_JPEG;
  jpeg_create_decompress(&j->src);
  j->made = true;
  jpeg_stdio_src(&j->src, j->f);
  jpeg_read_header(&j->src, TRUE);
  uint32_t mcuW, mcuH, w, h;
  McuSize(j->src, &mcuW, &mcuH);
  TransformedSize(j->src.image_width, j->src.image_height, mcuW, mcuH, code, &w, &h);
  *width = int(w);
  *height = int(h);
  return JPEGX_OK;
}
