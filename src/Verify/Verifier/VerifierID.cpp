/*
 * Converts verifier identifiers to and from text, documents and integer positions. The
 * single-identifier show is the one source of names: lists, documents and the reader all go
 * through it, and the reader tries the identifiers that allVerifierIDs returns. A new enumerator
 * must therefore be added to show and to that list, and the hard-coded range and end checks must
 * be moved along with it.
 */
#include "Verify/Verifier/VerifierID.hpp"

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

std::string show(VerifierID verifier) {
    switch (verifier) {
        case VerifierID::Marabou: return "Marabou";
        case VerifierID::TestVerifier: return "TestVerifier";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "";
}

std::string show(const std::vector<VerifierID>& verifiers) {
    std::string text = "[";
    for (std::size_t i = 0; i < verifiers.size(); ++i) {
        if (i > 0) text += ",";
        text += show(verifiers[i]);
    }
    return text + "]";
}

platform::Doc pretty(VerifierID verifier) { return platform::text(show(verifier)); }

platform::Doc pretty(const std::vector<VerifierID>& verifiers) {
    std::vector<platform::Doc> items;
    for (VerifierID verifier : verifiers) items.push_back(pretty(verifier));
    return platform::list(items);
}

std::optional<VerifierID> readVerifierID(std::string_view text) {
    for (VerifierID verifier : allVerifierIDs()) {
        if (text == show(verifier)) return verifier;
    }
    return std::nullopt;
}

int fromEnum(VerifierID verifier) { return static_cast<int>(verifier); }

VerifierID verifierIDFromEnum(int position) {
    if (position < 0 || position > 1) {
        platform::developerError(platform::text("VerifierID.toEnum: bad argument " + std::to_string(position) +
                                                ", outside the range (0,1)"));
    }
    return static_cast<VerifierID>(position);
}

VerifierID succ(VerifierID verifier) {
    if (verifier == VerifierID::TestVerifier) platform::developerError(platform::text("VerifierID.succ: bad argument"));
    // Without the end check above, TestVerifier would ask for position 2 and the error would name
    // toEnum instead of succ.
    return verifierIDFromEnum(fromEnum(verifier) + 1);
}

VerifierID pred(VerifierID verifier) {
    if (verifier == VerifierID::Marabou) platform::developerError(platform::text("VerifierID.pred: bad argument"));
    return verifierIDFromEnum(fromEnum(verifier) - 1);
}

std::vector<VerifierID> allVerifierIDs() { return {VerifierID::Marabou, VerifierID::TestVerifier}; }

}  // namespace quorlan
