/*
 * Lists either the external resources or the properties of a specification, as text or JSON. The
 * specification is type-checked first, its imports are merged with it, and the declarations of the
 * requested sort are reduced to three strings each: sort, name and type. Both output forms are
 * made from those strings, so they differ only in layout.
 */
#include "List.hpp"

#include <ostream>
#include <utility>
#include <variant>
#include <vector>

#include "CommandLine/RecordText.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Platform/Json.hpp"
#include "Prelude/IO.hpp"
#include "Syntax/Pretty.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/PrintType.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {

using platform::Doc;
using platform::text;

std::string show(const ListOptions& options) {
    return RecordText("ListOptions")
        .field("listEntities", show(options.listEntities))
        .field("specification", showText(options.specification))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ListOptions& options) { return out << show(options); }

std::string show(const ListEntity& entity) {
    return RecordText("ListEntity")
        .field("entitySort", showText(entity.entitySort))
        .field("entityName", showText(entity.entityName))
        .field("entityType", showText(entity.entityType))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ListEntity& entity) { return out << show(entity); }

void list(StdIO& console, const LoggingSettings& settings, const ListOptions& options) {
    // Supplies the standard checking; `listWith` does the same work with a checking chosen by the
    // caller.
    listWith(console, settings, options, standardTypeChecking());
}

void listWith(StdIO& console, const LoggingSettings& settings, const ListOptions& options,
              const StandardTypeChecking& checking) {
    // The logger exists only for the run of this callback, so the front end that refers to it is
    // built inside.
    runCompileMonad(settings, [&](Logger& logger) {
        FrontEnd frontEnd{console, logger, checking};
        FrontEndResult result = typeCheckUserProg(frontEnd, options.specification);
        // Merging comes before the filter, so the selection is made over the merged program and
        // not the user's declarations alone.
        printResources(mergeImports(result.imports, result.program), options.listEntities, options.outputAsJSON);
    });
}

ListEntity convertDeclToListEntity(const syntax::GenericDecl<Expr<Builtin>>& decl, const Doc& sort) {
    // The sort arrives as a document and is laid out here, which leaves plain text that can go
    // into a JSON string as well as a line.
    return ListEntity{platform::layoutAsText(sort), syntax::nameOf(decl), externalTypeText(syntax::declType(decl))};
}

std::vector<ListEntity> listEntitiesOf(const TypedProg& program, ListableEntities entities) {
    std::vector<ListEntity> listed;
    // One pass in program order, so the listing keeps the order of declarations; if nothing
    // matches, the result is empty.
    for (const auto& decl : program) {
        switch (entities) {
            case ListableEntities::ExternalResources:
                // Every abstract declaration is taken, whatever its sort; the sort only supplies
                // the first column.
                if (const auto* resource = std::get_if<syntax::DefAbstract<Expr<Builtin>>>(&decl)) {
                    listed.push_back(convertDeclToListEntity(decl, syntax::prettyDefAbstractSort(resource->sort)));
                }
                break;
            case ListableEntities::Properties:
                // The first column is the printed property annotation, the same for each entry.
                if (syntax::isProperty(decl)) {
                    listed.push_back(convertDeclToListEntity(decl, syntax::prettyAnnotation(syntax::AnnProperty)));
                }
                break;
        }
    }
    return listed;
}

namespace {

platform::Json entityJson(const ListEntity& entity) {
    return platform::Json::object({{"entitySort", platform::Json::string(entity.entitySort)},
                                   {"entityName", platform::Json::string(entity.entityName)},
                                   {"entityType", platform::Json::string(entity.entityType)}});
}

// The text form: sort, name and type on one line; a type's own further lines start under the
// entity's first character.
Doc entityDoc(const ListEntity& entity) {
    // The three parts are joined by single spaces before aligning, so a type with line breaks is
    // passed on inside one text.
    return platform::align(text(entity.entitySort + " " + entity.entityName + " " + entity.entityType));
}

}  // namespace

std::string listingText(const std::vector<ListEntity>& entities, bool outputAsJSON) {
    if (outputAsJSON) {
        std::vector<platform::Json> items;
        items.reserve(entities.size());
        for (const ListEntity& entity : entities) items.push_back(entityJson(entity));
        // With no entities this writes an empty array, so a reader of the JSON form gets an array
        // in every case.
        return platform::writeJson(platform::Json::array(std::move(items)), platform::prettyJSONConfig);
    }
    std::vector<Doc> items;
    items.reserve(entities.size());
    for (const ListEntity& entity : entities) items.push_back(entityDoc(entity));
    return platform::layoutAsText(platform::list(items));
}

void printResources(const TypedProg& program, ListableEntities entities, bool outputAsJSON) {
    // The whole listing is built before the single output call, so an exception while building it
    // prints no partial listing.
    programOutput(text(listingText(listEntitiesOf(program, entities), outputAsJSON)));
}

}  // namespace quorlan
