// Fuzz target of the .reg reader: any bytes are either refused with a line
// number inside the file, or read into operations that the writer puts back
// into a file which reads to the same operations.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzcheck.h"
#include "regfile.h"

namespace {

void Check(bool ok, const char *what) { fuzzcheck::Check("regfile_fuzz", ok, what); }

using fuzzcheck::CountLines;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes((const char *)data, size);
    regfile::File file;
    regfile::Error error;
    if (!regfile::Parse(bytes, &file, &error)) {
        Check(error.line >= 1, "an error without a line number");
        Check(!error.reason.empty(), "an error without a reason");
        Check(file.ops.empty(), "a refused file left operations behind");
        // A UTF-16 file has half as many bytes a line; the count is an upper bound.
        Check(error.line <= CountLines(bytes) + 1, "an error past the last line");
        return 0;
    }
    // What was read writes back to a file that reads to the same values.
    std::vector<regfile::Key> keys;
    for (const auto &op : file.ops) {
        if (op.kind == regfile::Operation::CreateKey)
            keys.push_back({op.root, op.path, {}});
        else if (op.kind == regfile::Operation::SetValue && !keys.empty() && keys.back().root == op.root &&
                 keys.back().path == op.path)
            keys.back().values.push_back({op.name, op.type, op.data});
    }
    std::string text, why;
    Check(regfile::Write(keys, &text, &why), "the writer refused names the reader accepted");
    regfile::File again;
    Check(regfile::Parse(text, &again, &error), "the writer's file does not read back");
    size_t k = 0;
    for (const auto &key : keys) {
        Check(k < again.ops.size() && again.ops[k].kind == regfile::Operation::CreateKey &&
                  again.ops[k].path == key.path && again.ops[k].root == key.root,
              "a key changed in the round trip");
        ++k;
        for (const auto &v : key.values) {
            Check(k < again.ops.size(), "a value was lost in the round trip");
            const auto &op = again.ops[k++];
            Check(op.name == v.name && op.type == v.type && op.data == v.data, "a value changed in the round trip");
        }
    }
    Check(k == again.ops.size(), "the round trip added operations");
    // The form the registry editors write (UTF-16LE) reads to the same operations.
    regfile::File wide;
    Check(regfile::Parse(regfile::AsRegistryEditorFile(text), &wide, &error), "the UTF-16LE form does not read back");
    Check(wide.ops.size() == again.ops.size(), "the UTF-16LE form has other operations");
    for (size_t i = 0; i < wide.ops.size() && i < again.ops.size(); ++i) {
        const auto &a = wide.ops[i], &b = again.ops[i];
        Check(a.kind == b.kind && a.root == b.root && a.path == b.path && a.name == b.name && a.type == b.type &&
                  a.data == b.data,
              "an operation differs between the UTF-16LE and the UTF-8 form");
    }
    return 0;
}
