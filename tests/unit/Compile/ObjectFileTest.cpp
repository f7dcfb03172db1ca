/*
 * Checks that a typechecked program survives being stored beside its specification and is taken
 * back only when it still belongs to the text. The tests climb through the layers: the object
 * file's path, builtins stored by name, the payload of hash, header and declarations, then the
 * envelope of version and payload block on disk. The encoding helpers are shared, so most on-disk
 * cases wrap payloads made from the same sample program. Byte layouts are compared literally,
 * which means that a change to the stored format fails here even when writer and reader still
 * agree with each other.
 */
#include "Compile/ObjectFile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/ObjectFileBuiltin.hpp"
#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Hash.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Syntax/Encode.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::ByteReader;
using platform::ByteWriter;
using namespace test;
using testing_support::readFile;
using testing_support::RecordingLogger;
using testing_support::TemporaryFolder;
using testing_support::writeFile;

// Only the last component of the path counts: the dot in "dir.v1/spec" belongs to a folder, so the
// new extension is appended. With "a.b.qlx" only the final ".qlx" goes. The case "dir/.qlx" needs
// care because std::filesystem regards a name that merely begins with a dot as having no
// extension, and a plain replace_extension would give "dir/.qlx.qlxo".
TEST(ObjectFilePath, ReplacesTheFileNamesLastExtension) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"prop.qlx", "prop.qlxo"},       {"a/b/spec.qlx", "a/b/spec.qlxo"}, {"a.b.qlx", "a.b.qlxo"},
        {"dir.v1/spec", "dir.v1/spec.qlxo"}, {"spec", "spec.qlxo"},         {"dir/.qlx", "dir/.qlxo"},
        {"/abs/std.qlx", "/abs/std.qlxo"},   {"x.txt", "x.qlxo"},
    };
    // The specification is streamed into the failure message, since all rows share one
    // expectation.
    for (const auto& [specification, expected] : cases) {
        EXPECT_EQ(objectFilePath(specification), fs::path(expected)) << specification;
    }
}

// Each builtin gets a writer of its own, so its name is always spelled out in full here. The short
// form for a repeated name is covered by the stream test further down.
TEST(BuiltinsByName, EveryBuiltinRoundTripsUnderItsName) {
    const std::vector<Builtin>& all = builtinsStoredByName();
    // A lower bound on the table's size keeps the loop below from passing on an empty or badly
    // shortened table.
    EXPECT_GT(all.size(), 100u);
    // Literals carry a value after their name, so samples stand in for them: a negative number,
    // tensors of three element types, and a tensor with no dimensions holding a negative fraction.
    std::vector<Builtin> literals{
        syntax::BuiltinConstructor(syntax::IndexLiteral{7}),
        syntax::BuiltinConstructor(syntax::NatLiteral{-1}),
        syntax::BuiltinConstructor(syntax::BoolTensorLiteral(syntax::fromVector<bool>({2}, {true, false}))),
        syntax::BuiltinConstructor(syntax::NatTensorLiteral(syntax::fromVector<std::int64_t>({3}, {1, 2, 3}))),
        syntax::BuiltinConstructor(syntax::RatTensorLiteral(syntax::ZeroDimTensor(mpq_class(-3, 4)))),
    };
    std::vector<Builtin> cases = all;
    cases.insert(cases.end(), literals.begin(), literals.end());
    for (const Builtin& b : cases) {
        ByteWriter w;
        encodeBuiltinByName(w, b);
        auto decoded = platform::decodeWhole(w.bytes(), decodeBuiltinByName);
        // The assertion has to stop the test here, because std::get on a failed decode would throw
        // and hide which builtin was at fault.
        ASSERT_TRUE(std::holds_alternative<Builtin>(decoded)) << syntax::showBuiltin(b);
        EXPECT_EQ(std::get<Builtin>(decoded), b) << syntax::showBuiltin(b);
    }
}

// The stored names are the debug names the builtins had when object files were first written;
// a change to either shows here (the expected table is printed in full for a deliberate change).
TEST(BuiltinsByName, StoredNamesAreTheDebugNames) {
    const std::vector<Builtin>& all = builtinsStoredByName();
    std::span<const std::string_view> names = builtinStoredNames();
    // Sizes are compared first, and the loop runs only while `same` holds, so names[i] is never
    // read past the end when the two tables differ in length.
    bool same = names.size() == all.size();
    for (std::size_t i = 0; same && i < all.size(); ++i) same = names[i] == syntax::showBuiltin(all[i]);
    // Each row is already quoted, indented and followed by a comma, so the printed table can be
    // pasted as initialisers.
    std::string table;
    for (const Builtin& b : all) table += "    \"" + syntax::showBuiltin(b) + "\",\n";
    EXPECT_TRUE(same) << "the stored names should read:\n" << table;
}

// A name is written out the first time only, then referred to by its number in the stream's
// table; a literal's value follows its name either way.
TEST(BuiltinsByName, StoredAsTheirNamesOnceAndUnknownNamesFail) {
    const Builtin add = syntax::BuiltinFunction(syntax::Add{syntax::AddDomain::AddRatTensor});
    const Builtin nat = syntax::BuiltinType(syntax::NatType{});
    auto literal = [](std::int64_t v) { return Builtin(syntax::BuiltinConstructor(syntax::NatLiteral{v})); };
    ByteWriter w;
    // Names are numbered from 1 in order of first appearance, and a count of 0 announces a new
    // one. The addition becomes 1, the Nat type 2 and the literal's name 3, so the six builtins
    // need only three spelled names.
    for (const Builtin& b : {add, nat, add, literal(300), literal(-1), nat}) encodeBuiltinByName(w, b);
    ByteWriter expected;
    expected.varCount(0);
    expected.varText("BuiltinFunction (Add AddRatTensor)");
    expected.varCount(0);
    expected.varText("BuiltinType NatType");
    expected.varCount(1);
    expected.varCount(0);
    expected.varText("BuiltinConstructor NatLiteral");
    // The value is a zigzag varint: 300 maps to 600, whose low seven bits with the continuation
    // bit give 0xD8, and whose remaining bits give 0x04. In the same way -1 maps to 1.
    expected.raw(Bytes{0xD8, 0x04});  // 300
    expected.raw(Bytes{0x03, 0x01});  // the same name, -1
    expected.varCount(2);
    EXPECT_EQ(w.bytes(), expected.bytes());
    // One reader decodes all six in order, because a reference such as 1 or 3 has a meaning only
    // after the earlier names of the same stream have been read.
    ByteReader r(w.bytes());
    for (const Builtin& b : {add, nat, add, literal(300), literal(-1), nat}) EXPECT_EQ(decodeBuiltinByName(r), b);
    EXPECT_TRUE(r.atEnd());

    // Builds a first mention of a name with nothing behind it. That is a complete encoding for a
    // plain builtin but not for a literal, which is why the NatLiteral row runs out of bytes.
    auto named = [](std::string_view name) {
        ByteWriter bad;
        bad.varCount(0);
        bad.varText(name);
        return bad.take();
    };
    // The rows separate the ways of failing: a well-formed name not in the table, text that is not
    // UTF-8, a reference into a table that is still empty, and input that ends early. The byte
    // 0x01 refers to the first name, which the message counts from zero as name 0.
    const std::pair<Bytes, std::string> bad[] = {
        {named("BuiltinFunction (Add AddReal)"), "Failed reading: unknown builtin \"BuiltinFunction (Add AddReal)\""},
        {named("Add"), "Failed reading: unknown builtin \"Add\""},
        {named(""), "Failed reading: unknown builtin \"\""},
        {named("BuiltinType NatType\xFF"), "Failed reading: invalid UTF-8"},
        {Bytes{0x01}, "Failed reading: builtin name 0 not yet written"},
        {Bytes{}, "too few bytes"},
        {named("BuiltinConstructor NatLiteral"), "too few bytes"},
    };
    for (const auto& [bytes, message] : bad) {
        auto decoded = platform::decodeWhole(bytes, decodeBuiltinByName);
        ASSERT_TRUE(std::holds_alternative<platform::DecodeFailure>(decoded)) << message;
        EXPECT_EQ(std::get<platform::DecodeFailure>(decoded).message, message);
    }
}

// A small checked-looking program that uses every kind of node, with provenances.
TypedProg sampleProgram() {
    // The explicit prov arguments differ from node to node, so provenances that were swapped or
    // lost would change the encoded bytes.
    E natType = builtin(syntax::BuiltinType(syntax::NatType{}), prov(1));
    E plus = builtin(syntax::BuiltinFunction(syntax::Add{syntax::AddDomain::AddNat}), prov(2, 5));
    E body = lam(app(plus, {bv(0, prov(3)), builtin(syntax::BuiltinConstructor(syntax::NatLiteral{1}))}), "x", natType);
    E tensor = builtin(syntax::BuiltinConstructor(
        syntax::RatTensorLiteral(syntax::fromVector<mpq_class>({2}, {mpq_class(1, 2), mpq_class(-7)}))));
    E record = E::Record(prov(4), ident("R"), {{field("a"), tensor}, {field("b"), hole("h")}});
    E access = E::RecordAcc(prov(5), record, ident("R"), field("a"));
    E withLet = let(meta(3), E::FreeVar(prov(6), syntax::stdlibIdentifier("implies")));
    // The layout test expects exactly four declarations, so adding or removing one here means
    // changing the count byte there.
    return TypedProg{
        syntax::DefAbstract<E>{prov(7), ident("n"), syntax::ParameterDef{syntax::ParameterSort::Inferable}, natType},
        syntax::DefFunction<E>{prov(8), ident("succ"), {}, pi(natType, natType), body},
        syntax::DefFunction<E>{prov(9), ident("p"), {syntax::AnnProperty}, type0(prov(10)), withLet},
        syntax::DefRecord<E>{prov(11), ident("R"), type0(), {{field("a"), access}}},
    };
}

// Every call starts a fresh writer, so the tables of names begin empty and equal contents can be
// compared byte for byte.
Bytes encoded(const ObjectFileContents& contents) {
    ByteWriter w;
    encodeObjectFileContents(w, contents);
    return w.take();
}

// The hash, the program's header (which a file of the earlier layout, whose count followed the
// hash, lacks), then the declaration count.
TEST(ObjectFileContents, LayoutStartsWithTheHashTheHeaderAndTheCount) {
    // The header is spelled out here and not taken from writeProgHeader, so a change in what that
    // function writes makes this test fail.
    const Bytes header{'Q', 'L', 'X', 'S', 'Y', 'N', 0, 0, 0, 0, 0, 0, 0, 2};
    Bytes bytes = encoded(ObjectFileContents{-2, sampleProgram()});
    // The hash is a signed 64-bit number stored with its highest byte first, so -2 becomes seven
    // bytes of 0xff and then 0xfe.
    Bytes start{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe};
    start.insert(start.end(), header.begin(), header.end());
    start.push_back(4);
    // Guards the iterator arithmetic below, which would run past the end of a shorter encoding.
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start.size())), start);
    // An empty program still has all three leading parts: eight hash bytes, fourteen header bytes
    // and a zero count, 23 bytes with nothing after them.
    Bytes empty(8, 0);
    empty.insert(empty.end(), header.begin(), header.end());
    empty.push_back(0);
    EXPECT_EQ(encoded(ObjectFileContents{0, {}}), empty);
}

// A program with provenances of several origins and empty ones reads back field by field: the
// decoded program encodes to the same bytes in a fresh stream, and its provenances are the
// written ones.
TEST(ObjectFileContents, ProvenancesOfSeveralOriginsReadBack) {
    const auto user = syntax::mkOrigin({syntax::User{}}, "dir/spec.qlx");
    const auto library = syntax::mkOrigin({syntax::StdLib{}}, "std.qlx");
    // Makes a range within one line; the range spanning several lines is written out in the last
    // declaration.
    auto in = [](const syntax::Origin* o, std::int32_t line, std::int32_t c1, std::int32_t c2) {
        return syntax::mkProvenance({line, c1}, {line, c2}, o);
    };
    E natType = builtin(syntax::BuiltinType(syntax::NatType{}), in(library, 40, 3, 9));
    E body = app(builtin(syntax::BuiltinFunction(syntax::Add{syntax::AddDomain::AddNat}), in(user, 2, 7, 7)),
                 {E::FreeVar(in(library, 41, 1, 12), syntax::stdlibIdentifier("x")),
                  builtin(syntax::BuiltinConstructor(syntax::NatLiteral{70000}), in(user, 2, 9, 13))});
    // Origins alternate between and inside the declarations, and one declaration has none at all,
    // so a reader that merely kept the last origin seen would give wrong answers.
    const TypedProg program{
        syntax::DefFunction<E>{in(user, 2, 1, 13), ident("f"), {}, natType, body},
        syntax::DefFunction<E>{noProvenance, ident("g"), {syntax::AnnProperty}, type0(in(user, 3, 1, 1)), natType},
        syntax::DefAbstract<E>{syntax::mkProvenance({4, 1}, {6, 2}, library), syntax::stdlibIdentifier("n"),
                               syntax::PostulateDef{}, natType},
    };
    const Bytes bytes = encoded(ObjectFileContents{9, program});
    auto decoded = platform::decodeWhole(bytes, decodeObjectFileContents);
    ASSERT_TRUE(std::holds_alternative<ObjectFileContents>(decoded));
    const TypedProg& back = std::get<ObjectFileContents>(decoded).typeResult;
    EXPECT_EQ(back, program);
    // Encoding the decoded program again compares everything that is stored, provenances included,
    // and shows that reading does not disturb the order in which names and origins are first met.
    EXPECT_EQ(encoded(ObjectFileContents{9, back}), bytes);
    const auto& f = std::get<syntax::DefFunction<E>>(back[0]);
    EXPECT_EQ(f.provenance, in(user, 2, 1, 13));
    EXPECT_EQ(f.type.asBuiltin()->provenance, in(library, 40, 3, 9));
    EXPECT_EQ(f.body.asApp()->args[0].expr.asFreeVar()->provenance, in(library, 41, 1, 12));
    EXPECT_EQ(f.body.asApp()->args[1].expr.asBuiltin()->provenance, in(user, 2, 9, 13));
    EXPECT_TRUE(std::get<syntax::DefFunction<E>>(back[1]).provenance.isEmpty());
    EXPECT_EQ(syntax::provenanceOf(back[2]), syntax::mkProvenance({4, 1}, {6, 2}, library));
    // Each origin's file path is written once.
    const std::string text(bytes.begin(), bytes.end());
    // Searching from the front and from the back must end at the same place, which rules out a
    // second copy of the path.
    EXPECT_EQ(text.find("dir/spec.qlx"), text.rfind("dir/spec.qlx"));
    EXPECT_EQ(text.find("std.qlx"), text.rfind("std.qlx"));
}

// Decoding has to end in a DecodeFailure value for each bad input. The cases are an absurd count,
// extreme nesting and truncation, with one acceptable nesting in between to show that the depth
// limit is not too tight.
TEST(ObjectFileContents, HostileInputFailsWithoutCrashing) {
    ByteWriter huge;
    huge.int64(1);
    syntax::writeProgHeader(huge);
    // Announces 2^63 declarations and supplies none. A decoder that reserved room for them, or
    // looped over the count without noticing the end of input, would exhaust memory or overrun the
    // one second allowed below.
    huge.varUint(std::uint64_t{1} << 63);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<platform::DecodeFailure>(
        platform::decodeWhole(huge.bytes(), decodeObjectFileContents)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // A declaration whose type is a million nested applications, or deeply nested binder types.
    auto declarationOfType = [](const std::function<void(ByteWriter&)>& writeType) {
        ByteWriter w;
        w.int64(1);
        syntax::writeProgHeader(w);
        w.varCount(1);
        w.tag(0);
        syntax::encode(w, noProvenance);
        syntax::encode(w, ident("n"));
        syntax::encode(w, syntax::DefAbstractSort(syntax::PostulateDef{}));
        writeType(w);
        return w.take();
    };
    Bytes applications = declarationOfType([](ByteWriter& w) { w.raw(Bytes(1'000'000, 1)); });
    Bytes binderTypes = declarationOfType([](ByteWriter& w) {
        // Since the binder's type is the last thing written, each round lands inside the type
        // begun by the round before, giving 100,000 open levels. No innermost type follows, so the
        // input could not decode at any depth limit.
        for (int i = 0; i < 100'000; ++i) {
            w.tag(2);  // a Pi: its provenance, then its binder, whose type comes last
            syntax::encode(w, noProvenance);
            syntax::encodeBinderHead(w, noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt),
                                     syntax::Explicit, Relevance::Relevant);
        }
    });
    for (const Bytes& deep : {applications, binderTypes}) {
        // Recursion without a limit would overflow the stack and end the whole test process, so
        // reaching the expectation at all is part of what is checked.
        EXPECT_TRUE(std::holds_alternative<platform::DecodeFailure>(platform::decodeWhole(deep, decodeObjectFileContents)));
    }

    // Nesting well inside the bound still decodes.
    E nested = type0();
    for (int i = 0; i < 500; ++i) nested = lam(nested);
    ObjectFileContents ok{3, {syntax::DefFunction<E>{noProvenance, ident("f"), {}, type0(), nested}}};
    auto decoded = platform::decodeWhole(encoded(ok), decodeObjectFileContents);
    ASSERT_TRUE(std::holds_alternative<ObjectFileContents>(decoded));
    EXPECT_EQ(std::get<ObjectFileContents>(decoded).typeResult, ok.typeResult);

    // Every cut of a valid payload fails cleanly.
    Bytes valid = encoded(ObjectFileContents{5, sampleProgram()});
    // Cuts fall at 0, 7, 14 and so on, below the full size, so the first is the empty input and
    // the later ones end inside various fields.
    for (std::size_t cut = 0; cut < valid.size(); cut += 7) {
        Bytes part(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_TRUE(std::holds_alternative<platform::DecodeFailure>(platform::decodeWhole(part, decodeObjectFileContents)))
            << cut;
    }
}

TEST(ObjectFileContents, TheDeadlineIsPolledBetweenDeclarations) {
    Bytes bytes = encoded(ObjectFileContents{1, sampleProgram()});
    ByteReader reader(bytes);
    // The deadline lies a second in the past, so the first poll must give up. The function is
    // called directly because the timeout is expected as an exception, not as the DecodeFailure
    // that decodeWhole returns.
    reader.setDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_THROW(decodeObjectFileContents(reader), platform::DecodeTimeout);
}

// An object file in the layout before the program's header, written by this version for
// `earlierLayoutText`: its hash matches that text, its program must not be read.
const std::string earlierLayoutText = "p : Bool\np = True\n\nq : Bool\nq = p\n";
// The stored file carries the hash of `earlierLayoutText`. Editing that text would make the hash
// differ, and the tests would no longer show that the layout is what turns the file down.
std::string earlierLayoutFile() { return readFile(fs::path(QUORLAN_SOURCE_DIR) / "tests/unit/Compile/data/earlier-layout.qlxo"); }

// Reads the object file of `spec` at MinDetail and gives the log and the result.
std::pair<std::vector<std::string>, std::optional<TypedProg>> read(const fs::path& spec, std::string_view text) {
    // A new logger for each call means the returned messages belong to this reading alone.
    RecordingLogger logger(LoggingLevel::MinDetail);
    std::optional<TypedProg> program = readObjectFile(logger, spec, text);
    return {logger.messages, std::move(program)};
}

// The bytes of a program, provenances included.
Bytes programBytes(const TypedProg& program) { return encoded(ObjectFileContents{0, program}); }

// An envelope with the given version around the payload.
void writeEnvelope(const fs::path& path, const std::string& version, const Bytes& payload) {
    // Mirrors the envelope of a real object file, the version text followed by the payload with
    // its length, so tests can choose a version or payload that writeObjectFile would not produce.
    ByteWriter w;
    w.characters(version);
    w.byteBlock(payload);
    writeFile(path, std::string(w.bytes().begin(), w.bytes().end()));
}

// Each test gets its own folder. The specification itself is never written there: its text is
// passed as an argument, and only the object file exists on disk.
class ObjectFileOnDisk : public testing::Test {
protected:
    fs::path spec() const { return folder / "s.qlx"; }
    fs::path object() const { return folder / "s.qlxo"; }
    // Log messages name the specification's path even though the file that could not be read is
    // the object file next to it.
    std::string lead() const { return "Unable to restore interface file '" + spec().string() + "' "; }
    TemporaryFolder folder;
    const std::string text = "p : Bool\np = True\n";
};

// Follows one file through its life: absent, written, loaded, outdated by a changed text, then
// overwritten. The steps depend on each other, so their order matters.
TEST_F(ObjectFileOnDisk, WrittenThenLoadedWhileTheTextIsUnchanged) {
    auto [missingLog, missing] = read(spec(), text);
    EXPECT_EQ(missingLog,
              std::vector<std::string>{lead() + "as the following IO error was thrown:\n  No such file or directory\n"});
    EXPECT_FALSE(missing);

    writeObjectFile(spec(), text, sampleProgram());
    EXPECT_TRUE(fs::exists(object()));
    auto [loadedLog, loaded] = read(spec(), text);
    EXPECT_EQ(loadedLog, std::vector<std::string>{"Loaded interface file for '" + spec().string() + "'"});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleProgram());
    // Compares the encodings as well as the programs, because the bytes include the provenances.
    EXPECT_EQ(programBytes(*loaded), programBytes(sampleProgram()));

    std::string changed = text;
    // Index 4 is the B of "Bool". The length stays the same, so only the contents can reveal that
    // the text has changed.
    changed[4] = 'b';
    auto [outdatedLog, outdated] = read(spec(), changed);
    EXPECT_EQ(outdatedLog, std::vector<std::string>{"Outdated interface file found for '" + spec().string() + "'\n"});
    EXPECT_FALSE(outdated);

    // Rewriting replaces the file.
    writeObjectFile(spec(), changed, {});
    auto [againLog, again] = read(spec(), changed);
    ASSERT_TRUE(again);
    // An empty program is a successful reading, distinct from the empty optional that stands for
    // no usable file.
    EXPECT_TRUE(again->empty());
}

TEST_F(ObjectFileOnDisk, DamagedFilesAreLoggedAndGiveNothing) {
    writeObjectFile(spec(), text, sampleProgram());
    std::string whole = readFile(object());
    // Dropping three bytes leaves the payload block shorter than its recorded length.
    writeFile(object(), whole.substr(0, whole.size() - 3));
    auto [cutLog, cut] = read(spec(), text);
    ASSERT_EQ(cutLog.size(), 1u);
    // Only the start and the final line break are fixed, leaving the decoder's own wording free to
    // change.
    EXPECT_TRUE(cutLog[0].starts_with(lead() + "as it was unreadable for the unexpected reason:\n  ")) << cutLog[0];
    EXPECT_TRUE(cutLog[0].ends_with("\n"));
    EXPECT_FALSE(cut);

    // Bytes left over inside the payload block.
    Bytes payload = encoded(ObjectFileContents{platform::fileHash(text), sampleProgram()});
    // The extra byte is counted in the block's length, so the envelope is well formed and only the
    // payload has something left over.
    payload.push_back(0);
    writeEnvelope(object(), "0.18.0", payload);
    auto [extraLog, extra] = read(spec(), text);
    EXPECT_TRUE(extraLog[0].starts_with(lead() + "as it was unreadable for the unexpected reason:")) << extraLog[0];
    EXPECT_FALSE(extra);

    // A file of this version in the earlier layout, whose hash matches its text: not read.
    writeFile(object(), earlierLayoutFile());
    auto [earlierLog, earlier] = read(spec(), earlierLayoutText);
    EXPECT_EQ(earlierLog, std::vector<std::string>{lead() + "as it was unreadable for the unexpected reason:\n"
                                                             "  Failed reading: not an encoded program\n"});
    EXPECT_FALSE(earlier);
}

TEST_F(ObjectFileOnDisk, FilesOfOtherVersionsAreUsedOnlyWhenTheyDecode) {
    // A differing version is no reason to refuse a file by itself; decoding is tried first. Three
    // bytes cannot even hold the eight-byte hash, so this payload fails and the message names both
    // versions.
    writeEnvelope(object(), "0.0.1", Bytes{1, 2, 3});
    auto [garbageLog, garbage] = read(spec(), text);
    ASSERT_EQ(garbageLog.size(), 1u);
    EXPECT_TRUE(garbageLog[0].starts_with(
        lead() + "as it was written with Quorlan version 0.0.1 which is apparently unreadable with the current "
                 "Quorlan version 0.18.0. In particular decoding threw the error:\n  "))
        << garbageLog[0];
    EXPECT_FALSE(garbage);

    // The payload is one that this version can read, so despite the other version number the file
    // loads with the usual message.
    writeEnvelope(object(), "0.18.1", encoded(ObjectFileContents{platform::fileHash(text), sampleProgram()}));
    auto [otherLog, other] = read(spec(), text);
    EXPECT_EQ(otherLog, std::vector<std::string>{"Loaded interface file for '" + spec().string() + "'"});
    ASSERT_TRUE(other);
    EXPECT_EQ(programBytes(*other), programBytes(sampleProgram()));
}

// Current means written by this version from the very text, in an envelope whose payload fits in
// the file; anything else is left to the full reading, and nothing is logged for it.
TEST_F(ObjectFileOnDisk, CurrentOnlyForThisVersionsFileOfTheVeryText) {
    const Bytes payload = encoded(ObjectFileContents{platform::fileHash(text), sampleProgram()});
    // The lambda is called on the spot and gives the bytes of a valid envelope, from which the
    // "cut short" case takes all but the last three.
    auto whole = [&] {
        ByteWriter w;
        w.characters("0.18.0");
        w.byteBlock(payload);
        return std::string(w.bytes().begin(), w.bytes().end());
    }();
    std::string changed = text;
    changed[4] = 'b';
    // `make` puts the object file into the described state, and `text` is the specification text
    // it is then checked against. The view does not own its characters; they belong to strings
    // that outlive the table.
    struct Case {
        std::string state;
        std::function<void()> make;
        std::string_view text;
        bool current;
    };
    const std::vector<Case> cases{
        {"written from the text", [&] { writeObjectFile(spec(), text, sampleProgram()); }, text, true},
        {"written from another text", [&] { writeObjectFile(spec(), text, sampleProgram()); }, changed, false},
        {"missing", [&] { fs::remove(object()); }, text, false},
        {"a folder", [&] { fs::create_directory(object()); }, text, false},
        {"another version", [&] { writeEnvelope(object(), "0.18.1", payload); }, text, false},
        {"cut short", [&] { writeFile(object(), whole.substr(0, whole.size() - 3)); }, text, false},
        {"a payload shorter than a hash", [&] { writeEnvelope(object(), "0.18.0", Bytes{1, 2, 3}); }, text, false},
        {"a hash alone", [&] { writeEnvelope(object(), "0.18.0", Bytes(payload.begin(), payload.begin() + 8)); }, text,
         false},
        {"written in the earlier layout", [&] { writeFile(object(), earlierLayoutFile()); }, earlierLayoutText, false},
    };
    for (const Case& c : cases) {
        // One case leaves a folder at this path, so remove_all clears it before the next state is
        // made.
        fs::remove_all(object());
        c.make();
        RecordingLogger logger(LoggingLevel::MinDetail);
        // A file with the right version and hash can still be refused: eight matching hash bytes
        // alone, or the earlier layout, lack the program header.
        EXPECT_EQ(objectFileIsCurrent(logger, spec(), c.text), c.current) << c.state;
        EXPECT_EQ(logger.messages, c.current ? std::vector<std::string>{"Loaded interface file for '" + spec().string() + "'"}
                                             : std::vector<std::string>{})
            << c.state;
    }
}

TEST_F(ObjectFileOnDisk, NothingIsLoggedAtNoDetailAndWriteFailuresPropagate) {
    RecordingLogger quiet(LoggingLevel::NoDetail);
    // The folder is empty, a state that is logged at MinDetail, so the silence comes from the
    // logging level.
    EXPECT_FALSE(readObjectFile(quiet, spec(), text));
    EXPECT_TRUE(quiet.messages.empty());

    // A folder occupying the object file's path makes the write fail, and the error must reach the
    // caller.
    fs::create_directory(object());
    EXPECT_THROW(writeObjectFile(spec(), text, sampleProgram()), fs::filesystem_error);
}

}  // namespace
}  // namespace quorlan
