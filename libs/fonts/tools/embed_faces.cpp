// Build-time generator: writes a C++ source that embeds font files into the
// program with the assembler's .incbin, so the build neither copies the bytes
// into a giant array literal nor reads the files at run time.
//
//   embed_faces faces OUT.cpp NAME=FONT...
//   embed_faces table OUT.cpp [FONT...]
//
// "faces" embeds each font under its name, read back through
// detail::NAME_face_bytes() (names are C identifiers); "table" embeds the
// in-house faces with the family, style and script tags that FreeType reads
// from each file (no files give an empty table). A content hash goes into the
// source so that a compiler cache sees a changed font.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct FontFile {
  std::string path;
  std::vector<unsigned char> bytes;
};

bool read_file(const std::string& path, FontFile& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.path = path;
  out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

// A C++ string literal body: printable ASCII as is, everything else octal.
std::string cpp_escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out;
}

// The path inside an assembler string; a raw-string delimiter keeps the C++
// side simple, so the few characters that would break either are refused.
bool asm_path_ok(std::string_view path) {
  for (unsigned char c : path)
    if (c < 0x20 || c == '"' || c == '\\' || c == ')' || c == 0x7f) return false;
  return true;
}

// Defines SYMBOL (the bytes) and SYMBOL_size (their count, measured by the
// assembler, so the two always agree whatever happens to the file later).
void embed(std::ostream& out, const std::string& symbol, const FontFile& file) {
  out << "// " << file.path << ": " << file.bytes.size() << " bytes, FNV-1a " << std::hex << fnv1a(file.bytes)
      << std::dec << "\n"
      << "extern \"C\" const std::uint8_t " << symbol << "[];\n"
      << "extern \"C\" const std::uint64_t " << symbol << "_size;\n"
      << "__asm__(R\"(\n"
      << "  .pushsection .rodata\n"
      << "  .balign 16\n"
      << "  .globl " << symbol << "\n"
      << "  .hidden " << symbol << "\n"
      << "  .type " << symbol << ", @object\n"
      << symbol << ":\n"
      << ".L" << symbol << "_start:\n"
      << "  .incbin \"" << file.path << "\"\n"
      << ".L" << symbol << "_end:\n"
      << "  .size " << symbol << ", .L" << symbol << "_end - .L" << symbol << "_start\n"
      << "  .balign 8\n"
      << "  .globl " << symbol << "_size\n"
      << "  .hidden " << symbol << "_size\n"
      << "  .type " << symbol << "_size, @object\n"
      << symbol << "_size:\n"
      << "  .quad .L" << symbol << "_end - .L" << symbol << "_start\n"
      << "  .size " << symbol << "_size, 8\n"
      << "  .popsection\n"
      << ")\");\n\n";
}

struct FaceInfo {
  std::string family;
  std::string style;
  std::vector<std::string> scripts;
};

// Script tags (ISO 15924) of the writing systems whose core characters the
// face maps, in alphabetical order.
std::vector<std::string> script_tags(FT_Face face) {
  auto maps_all = [&](std::u32string_view chars) {
    for (char32_t c : chars)
      if (FT_Get_Char_Index(face, c) == 0) return false;
    return true;
  };
  std::vector<std::string> tags;
  if (maps_all(U"\u0627\u0628\u0644\u0645\u0646")) tags.push_back("Arab");
  if (maps_all(U"\uAC00\uD55C\uAE00")) tags.push_back("Hang");
  if (maps_all(U"\u4E00\u65E5\u6F22\u5B57")) tags.push_back("Hani");
  if (maps_all(U"\u3042\u30A2\u65E5\u672C")) tags.push_back("Jpan");
  if (maps_all(U"AZaz")) tags.push_back("Latn");
  return tags;
}

bool describe(FT_Library lib, const FontFile& file, FaceInfo& info) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, file.bytes.data(), static_cast<FT_Long>(file.bytes.size()), 0, &face) != 0) return false;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) face->charmap = nullptr;
  info.family = face->family_name ? face->family_name : "";
  info.style = face->style_name ? face->style_name : "";
  info.scripts = face->charmap ? script_tags(face) : std::vector<std::string>{};
  FT_Done_Face(face);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: embed_faces faces OUT.cpp NAME=FONT...\n"
               "       embed_faces table OUT.cpp [FONT...]\n");
  return 2;
}

bool identifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Writes only when the text differs, so an unchanged table is not recompiled.
int write_if_changed(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == text) return 0;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "embed_faces: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  const std::string out_path = argv[2];
  std::vector<std::string> names;
  std::vector<FontFile> files;
  for (int i = 3; i < argc; ++i) {
    std::string path = argv[i];
    if (mode == "faces") {
      const std::size_t eq = path.find('=');
      if (eq == std::string::npos || !identifier(std::string_view(path).substr(0, eq))) {
        std::fprintf(stderr, "embed_faces: %s is not NAME=FONT\n", argv[i]);
        return 2;
      }
      names.push_back(path.substr(0, eq));
      path.erase(0, eq + 1);
    }
    FontFile f;
    if (!asm_path_ok(path)) {
      std::fprintf(stderr, "embed_faces: unusable characters in the path %s\n", path.c_str());
      return 1;
    }
    if (!read_file(path, f)) {
      std::fprintf(stderr, "embed_faces: cannot read %s\n", path.c_str());
      return 1;
    }
    files.push_back(std::move(f));
  }

  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "embed_faces: FreeType did not start\n");
    return 1;
  }
  std::ostringstream out;
  out << "// Generated by embed_faces at build time; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"faces_embedded.h\"\n\n";
  int status = 0;

  if (mode == "faces") {
    if (files.empty()) {
      FT_Done_FreeType(lib);
      return usage();
    }
    FaceInfo info;
    for (const FontFile& f : files) {
      if (!describe(lib, f, info)) {
        std::fprintf(stderr, "embed_faces: %s is not a font FreeType can read\n", f.path.c_str());
        status = 1;
      }
    }
    for (std::size_t i = 0; i < files.size(); ++i) embed(out, "tavrel_fonts_" + names[i] + "_face", files[i]);
    out << "namespace tavrel::fonts::detail {\n\n";
    for (const std::string& name : names) {
      const std::string symbol = "tavrel_fonts_" + name + "_face";
      out << "std::span<const std::uint8_t> " << name << "_face_bytes() {\n"
          << "  return {" << symbol << ", " << symbol << "_size};\n}\n\n";
    }
    out << "}  // namespace tavrel::fonts::detail\n";
  } else if (mode == "table") {
    std::vector<FaceInfo> infos;
    std::vector<const FontFile*> kept;
    for (const FontFile& f : files) {
      FaceInfo info;
      if (!describe(lib, f, info)) {
        // A stray file in the font folder must not break the build.
        std::fprintf(stderr, "embed_faces: warning: skipping %s, not a font FreeType can read\n", f.path.c_str());
        continue;
      }
      infos.push_back(std::move(info));
      kept.push_back(&f);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) embed(out, "tavrel_fonts_quarn_face_" + std::to_string(i), *kept[i]);
    out << "namespace tavrel::fonts::detail {\n\n";
    if (kept.empty()) {
      out << "std::span<const QuarnFont> quarn_table() { return {}; }\n\n";
    } else {
      out << "namespace {\n\n";
      for (std::size_t i = 0; i < kept.size(); ++i) {
        out << "constexpr std::string_view kScripts" << i << "[] = {";
        for (const std::string& tag : infos[i].scripts) out << "\"" << cpp_escaped(tag) << "\", ";
        out << "\"\"};\n";
      }
      out << "\n}  // namespace\n\n"
          << "std::span<const QuarnFont> quarn_table() {\n"
          << "  static const QuarnFont table[] = {\n";
      for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string symbol = "tavrel_fonts_quarn_face_" + std::to_string(i);
        out << "      {\"" << cpp_escaped(infos[i].family) << "\", \"" << cpp_escaped(infos[i].style)
            << "\", std::span<const std::string_view>(kScripts" << i << ", " << infos[i].scripts.size() << "), {"
            << symbol << ", " << symbol << "_size}},\n";
      }
      out << "  };\n  return table;\n}\n\n";
    }
    out << "}  // namespace tavrel::fonts::detail\n";
  } else {
    FT_Done_FreeType(lib);
    return usage();
  }
  FT_Done_FreeType(lib);
  if (status != 0) return status;
  return write_if_changed(out_path, out.str());
}
