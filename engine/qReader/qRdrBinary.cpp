// The binary form of a reader value (the content of a reader archive entry): u32 type, then
// an i32, an f32, a u32 length and the text, or a u32 element count and the items.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qRdrPrivate.h"

namespace {

// Where the bytes come from; every read is bounded by the bytes left.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool read(void* dst, uint32_t n) = 0;
  // Lets readValue weigh a stored length or count against the remaining bytes before it allocates
  // for it.
  uint64_t left() const { return left_; }

 protected:
  uint64_t left_ = 0;
};

class BufferSource : public Source {
 public:
  // A null pointer becomes an empty source, so the first read fails cleanly. The bytes are not
  // copied and must outlive the source.
  BufferSource(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)) { left_ = data ? size : 0; }
  bool read(void* dst, uint32_t n) override {
    if (n > left_) return false;
    std::memcpy(dst, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }

 private:
  const uint8_t* p_;
};

class FileSource : public Source {
 public:
  explicit FileSource(plFileHandle file) : file_(file) {
    // Seeking by 0 from the current position only asks where the file stands: the budget runs from
    // there to the file's end.
    int64_t pos = plFileSeek(file, 0, PL_SEEK_CURRENT), size = plFileSize(file);
    left_ = pos >= 0 && size > pos ? static_cast<uint64_t>(size - pos) : 0;
  }
  bool read(void* dst, uint32_t n) override {
    uint32_t got = 0;
    // A short read counts as failure. The file may then have moved while left_ has not, so reading
    // must stop there, as readValue does.
    if (n > left_ || !plFileRead(file_, dst, n, &got) || got != n) return false;
    left_ -= n;
    return true;
  }

 private:
  plFileHandle file_;
};

// Builds the word from its bytes, lowest first, whatever the host's byte order: 01 02 00 00 gives
// 513.
bool readU32(Source& src, uint32_t* v) {
  uint8_t b[4];
  if (!src.read(b, 4)) return false;
  *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
       static_cast<uint32_t>(b[3]) << 24;
  return true;
}

// Reports and empties out in one step, so each failing branch can return it directly; anything
// allocated must be freed before the call.
int fail(qRdrValue* out, const char* what, uint32_t value) {
  Q_REPORT(QERR_FAILURE, "qRdrRead(): %s (%u)", what, value);
  out->type = 0;
  out->list = nullptr;
  return -1;
}

// Reads one value; the bytes consumed, 0 for an unknown type, -1 when the data is damaged
// (out then owns nothing).
int readValue(Source& src, qRdrValue* out, int depth) {
  uint32_t type, word;
  out->list = nullptr;
  out->type = 0;
  if (!readU32(src, &type)) return fail(out, "value cut short", 0);
  out->type = type;
  switch (type) {
    case Q_RDR_INT:
    case Q_RDR_FLOAT:
      if (!readU32(src, &word)) return fail(out, "value cut short", type);
      if (type == Q_RDR_INT)
        out->i = static_cast<int32_t>(word);
      else
        out->f = std::bit_cast<float>(word);
      return 8;
    case Q_RDR_STRING: {
      uint32_t length;
      if (!readU32(src, &length)) return fail(out, "string cut short", 0);
      // Checked before the allocation, so a damaged length cannot ask for up to 4 GB.
      if (length > src.left()) return fail(out, "string longer than the data left", length);
      // The zeroed extra byte ends the string. Widening before adding 1 keeps a length of
      // 0xFFFFFFFF from wrapping to 0.
      char* s = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
      if (!s) return fail(out, "no memory for a string", length);
      if (!src.read(s, length)) {
        std::free(s);
        return fail(out, "string cut short", length);
      }
      out->s = s;
      return static_cast<int>(8 + length);
    }
    case Q_RDR_LIST: {
      uint32_t n;
      if (!readU32(src, &n)) return fail(out, "list cut short", 0);
      // Element 0 holds n; every item takes at least 4 bytes (its type).
      if (n == 0 || n > 0x7FFFFFFFu) return fail(out, "bad list element count", n);
      // A count of 5 means four items, so at least 16 bytes must remain.
      if (static_cast<uint64_t>(n - 1) * 4 > src.left()) return fail(out, "list longer than the data left", n);
      // The outermost value has depth 0, and recursion stops here before the array is allocated.
      if (depth > Q_RDR_MAX_DEPTH) return fail(out, "lists nested too deep", static_cast<uint32_t>(depth));
      auto* array = static_cast<qRdrValue*>(std::malloc(sizeof(qRdrValue) * n));
      if (!array) return fail(out, "no memory for a list", n);
      array[0].type = Q_RDR_INT;
      array[0].list = nullptr;
      array[0].i = static_cast<int32_t>(n);
      // Attached before the items are read, so that a failure below can release the partly filled
      // list through out.
      out->list = array;
      int64_t total = 8;
      for (uint32_t k = 1; k < n; ++k) {
        int r = readValue(src, &array[k], depth + 1);
        if (r < 0) {
          array[0].i = static_cast<int32_t>(k);  // only the elements before k own anything
          qRdrFreeContents(out);
          out->type = 0;
          return -1;
        }
        total += r;
      }
      // The sum is kept in 64 bits and capped, since a wrapped total could look like the -1 of
      // damaged data.
      return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
    }
    default: Q_REPORT(QERR_FAILURE, "Invalid reader node type in qRdrRead()"); return 0;
  }
}

// The inverse of readU32: lowest byte first.
void putU32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 24));
}

}  // namespace

int qRdrRead(plFileHandle file, qRdrValue* out) {
  if (!out) return -1;
  FileSource src(file);
  return readValue(src, out, 0);
}

// Bytes after the first value are ignored; the result tells how many were used.
int qRdrReadBuffer(const void* data, size_t size, qRdrValue* out) {
  if (!out) return -1;
  BufferSource src(data, size);
  return readValue(src, out, 0);
}

// Appends to out, keeping what it holds, and returns the bytes added. A list of an integer and
// "ab" takes 8 + 8 + 10 = 26.
size_t qRdrEncode(const qRdrValue* value, std::vector<uint8_t>* out) {
  if (!value || !out) return 0;
  size_t start = out->size();
  putU32(out, value->type);
  switch (value->type) {
    case Q_RDR_INT: putU32(out, static_cast<uint32_t>(value->i)); break;
    case Q_RDR_FLOAT: putU32(out, std::bit_cast<uint32_t>(value->f)); break;
    case Q_RDR_STRING: {
      // A null string is written as an empty one, and text after an embedded zero byte is not
      // written.
      size_t length = value->s ? std::strlen(value->s) : 0;
      putU32(out, static_cast<uint32_t>(length));
      out->insert(out->end(), value->s, value->s + length);
      break;
    }
    case Q_RDR_LIST: {
      // A null list is written with count 1, the empty list, because readValue refuses a count of
      // 0.
      int n = value->list ? value->list[0].i : 1;
      putU32(out, static_cast<uint32_t>(n));
      for (int k = 1; k < n; ++k) qRdrEncode(&value->list[k], out);
      break;
    }
    default: break;
  }
  return out->size() - start;
}
