// Decodes the input as each of the three host records and runs every field
// through the text helpers and the colour-code console writer, as the
// listing and the status console do with damaged host files. Any crash or
// sanitizer report is a bug; so is a helper result that breaks its
// contract (a stripped text longer than its input, a raw control byte on
// the console).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "hostdata/records.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_records_text: %s\n", what);
  std::abort();
}

template <typename Record>
void Fill(Record& record, const uint8_t* data, size_t size) {
  const size_t take = size < sizeof record.bytes ? size : sizeof record.bytes;
  std::memcpy(record.bytes, data, take);
  // The rest repeats the input, so that short inputs still reach the far fields.
  for (size_t i = take; i < sizeof record.bytes; ++i) record.bytes[i] = size == 0 ? 0 : data[i % size];
}

void Strip(std::string_view text) {
  const console::Text255 stripped = console::StripCodes(text);
  if (stripped.length > text.size()) Fail("StripCodes made a text longer");
  if (!console::MayHoldCodes(text) && stripped.View() != text.substr(0, 255)) {
    Fail("StripCodes changed a text without code markers");
  }
  console::StripCodes(stripped.View());
}

void Numbers(int64_t value) {
  const console::Text255 plain = console::IntText(value);
  const console::Text255 grouped = console::CommaNumber(value);
  if (plain.length == 0 || grouped.length < plain.length) Fail("a number's text is too short");
  std::string digits;
  for (const char c : grouped.View()) {
    if (c != ',') digits += c;
  }
  if (digits != plain.View()) Fail("CommaNumber and IntText disagree");
}

// Writes through the colour-code writer; the console is captured.
void Show(std::string_view text, bool newline) { console::WritePipe(text, newline); }

void CheckConsole(const std::string& console, bool colour) {
  for (size_t i = 0; i < console.size(); ++i) {
    const auto byte = static_cast<unsigned char>(console[i]);
    if (colour && byte == 0x1b) {
      // Our own escape sequences: ESC "[" digits and ";" then a letter.
      size_t j = i + 1;
      if (j >= console.size() || console[j] != '[') Fail("a stray ESC reached the console");
      ++j;
      while (j < console.size() && ((console[j] >= '0' && console[j] <= '9') || console[j] == ';')) ++j;
      if (j >= console.size() ||
          !((console[j] >= 'A' && console[j] <= 'Z') || (console[j] >= 'a' && console[j] <= 'z'))) {
        Fail("a broken escape sequence reached the console");
      }
      i = j;
      continue;
    }
    if (byte < 0x20 && byte != '\n') Fail("a raw control byte reached the console");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string console;
  const bool colour = size > 0 && (data[0] & 1) != 0;
  platform::SetConsoleCaptureForTesting(&console, colour);
  static std::string errors;  // standard error's lines, not the fuzzer's log
  errors.clear();
  platform::SetErrorCaptureForTesting(&errors);
  platform::ResetForNextRun();
  console.clear();

  hostdata::AreaRecord area;
  hostdata::FileRecord file;
  hostdata::ExtDescRecord ext;
  Fill(area, data, size);
  Fill(file, data, size);
  Fill(ext, data, size);

  const std::string_view area_texts[] = {area.Name(), area.BaseName(), area.Directory()};
  const std::string_view file_texts[] = {file.FileName(), file.Description(), file.Uploader()};
  const std::string_view ext_texts[] = {ext.FileName(), ext.Line(0), ext.Line(1),
                                        ext.Line(2),    ext.Line(3), ext.Line(4)};
  for (const std::string_view text : area_texts) Strip(text);
  for (const std::string_view text : file_texts) Strip(text);
  for (const std::string_view text : ext_texts) Strip(text);
  const std::string fb_path = hostdata::AreaFilePath(area, ".FB");
  const std::string fbe_path = hostdata::AreaFilePath(area, ".FBE");
  if (fb_path.size() > 255 || fbe_path.size() > 255) Fail("AreaFilePath longer than 255");

  const int64_t values[] = {file.ExtIndex(), file.Size(),      file.UploadDate(), file.FileDate(),
                            file.Flags(),    file.Downloads(), ext.NextIndex(),   file.Offline()};
  for (const int64_t value : values) Numbers(value);
  if (size >= 8) {
    int64_t wide;
    std::memcpy(&wide, data, sizeof wide);
    Numbers(wide);
  }

  // Slices of the whole input, as host strings of any length.
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  Strip(whole);
  for (size_t start = 0; start < size; start += 97) Strip(whole.substr(start, 300));

  // The console messages that carry host texts.
  Show("|04Error accessing |12" + fb_path + "|04 - skipping area.", true);
  Show("|05Avoiding area: |13" + std::string(area.BaseName()) + ".FB", true);
  Show(whole, size > 0 && (data[size - 1] & 1) != 0);
  Show(file.Uploader(), false);
  console::EndLine();
  CheckConsole(console, colour);

  platform::SetConsoleCaptureForTesting(nullptr, false);
  platform::SetErrorCaptureForTesting(nullptr);
  return 0;
}
