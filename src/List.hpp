#pragma once

#include <iosfwd>
#include <string>

#include "Backend/Prelude/Target.hpp"
#include "Compile/ObjectFile.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;
struct StandardTypeChecking;

// The options of the list mode.
struct ListOptions {
    ListableEntities listEntities = ListableEntities::ExternalResources;
    std::string specification;
    bool outputAsJSON = false;

    bool operator==(const ListOptions&) const = default;
};

std::string show(const ListOptions& options);
std::ostream& operator<<(std::ostream& out, const ListOptions& options);

// One listed declaration.
struct ListEntity {
    std::string entitySort;  // "@property", or the printed sort of a resource
    std::string entityName;  // the bare name, without module
    std::string entityType;  // the type in the external syntax; may span several lines

    bool operator==(const ListEntity&) const = default;
};

std::string show(const ListEntity& entity);
std::ostream& operator<<(std::ostream& out, const ListEntity& entity);

// The list mode, with the standard type checker.
void list(StdIO& console, const LoggingSettings& settings, const ListOptions& options);

// The list mode's work with the given checker: the front end as one compile action, then the
// listing of the program joined with its imports.
void listWith(StdIO& console, const LoggingSettings& settings, const ListOptions& options,
              const StandardTypeChecking& checking);

// The entity of a declaration with the given sort document.
ListEntity convertDeclToListEntity(const syntax::GenericDecl<Expr<Builtin>>& decl, const platform::Doc& sort);

// The entities to list, in program order: every abstract declaration (networks, datasets,
// parameters, postulates) for the resources, every declaration marked as a property for the
// properties.
std::vector<ListEntity> listEntitiesOf(const TypedProg& program, ListableEntities entities);

// The listing as text: the entities in the printer's list layout, each as its sort, name and type
// with the type's further lines aligned under the entity's first character; or, with JSON, the
// array of entity objects. No final line end.
std::string listingText(const std::vector<ListEntity>& entities, bool outputAsJSON);

// Writes the listing of the program directly on the process's standard output, with one line end.
void printResources(const TypedProg& program, ListableEntities entities, bool outputAsJSON);

}  // namespace quorlan
