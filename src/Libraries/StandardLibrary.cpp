/*
 * Carries the standard library inside the program as one raw string and pairs it with a name and
 * version. The raw form keeps the backslashes of lambdas and the line breaks exactly as written,
 * and the text starts directly after the opening delimiter, so its first byte is a dash. The text
 * must not contain the closing delimiter sequence.
 */
#include "Libraries/StandardLibrary.hpp"

#include "Prelude/Version.hpp"

namespace quorlan {

namespace {

// The text, byte for byte; the declarations are merged in front of every specification, and the
// prover backends refer to several of them by name.
constexpr const char* standardLibraryText = R"qlx(--------------------------------------------------------------------------------
-- Type annotations
--------------------------------------------------------------------------------

-- Implementation of the `:` syntax
typeAnn : forallT (t : Type) . t -> t
typeAnn t a = a

--------------------------------------------------------------------------------
-- Bool
--------------------------------------------------------------------------------

implies : Tensor Bool dims -> Tensor Bool dims -> Tensor Bool dims
implies x y = (not x) or y

forallInList : (A -> Bool) -> List A -> Bool
forallInList f xs = fold (\x y -> x and y) True (map f xs)

existsInList : (A -> Bool) -> List A -> Bool
existsInList f xs = fold (\x y -> x or y) False (map f xs)

--------------------------------------------------------------------------------
-- Tensor
--------------------------------------------------------------------------------

eqRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
eqRatTensorReduced xs ys = reduceAnd True (xs ==. ys)

neRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
neRatTensorReduced xs ys = not (eqRatTensorReduced xs ys)

leRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
leRatTensorReduced xs ys = reduceAnd True (xs <=. ys)

ltRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
ltRatTensorReduced xs ys = reduceAnd True (xs <. ys)

geRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
geRatTensorReduced xs ys = reduceAnd True (xs >=. ys)

gtRatTensorReduced : Tensor Real dims -> Tensor Real dims -> Bool
gtRatTensorReduced xs ys = reduceAnd True (xs >. ys)

--------------------------------------------------------------------------------
-- Index
--------------------------------------------------------------------------------

existsIndex : forallT {n} . (Index n -> Bool) -> Bool
existsIndex f = reduceOr False (foreach i . f i)

forallIndex : forallT {n} . (Index n -> Bool) -> Bool
forallIndex f = reduceAnd True (foreach i . f i)
)qlx";

}  // namespace

const Library& standardLibrary() {
    // Built once, on the first call, with initialisation that is safe across threads; later calls
    // return the same object, so the reference stays valid until the program's static objects are
    // destroyed. The version recorded here decides whether `findLibraryContentFile` rewrites an
    // installed copy: a change to the text alone, under an unchanged version, does not reach a
    // store that already records that version.
    static const Library library{LibraryInfo{"std", std::string(impreciseQuorlanVersion)}, standardLibraryText};
    return library;
}

}  // namespace quorlan
