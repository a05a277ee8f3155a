#pragma once

#include "survey/epsg/EpsgDefinitions.h"

#include <string>
#include <utility>

namespace Domain::EPSG {

// An object of the EPSG dataset, identified by its code. Entities refer to each other by plain pointers:
// whoever builds them (a reader of the dataset, or a hand-made model) owns them all and keeps them alive
// while any of them is used.
class Entity {
public:
    virtual ~Entity() = default;

    int Code() const { return code; }
    virtual EntityType Type() const = 0;
    const std::string& Name() const { return name; }

    // The code, the name and the code in decimal of an entity that may be absent (0 and empty texts then).
    static int GetCode(const Entity* entity);
    static std::string GetName(const Entity* entity);
    static std::string GetCodeText(const Entity* entity);
    // Whether the entity is WGS 84 by its code or its name (see Domain::EPSG::IsWGS84); false for none.
    static bool IsWGS84(const Entity* entity);

protected:
    Entity(int entityCode, std::string entityName) : code(entityCode), name(std::move(entityName)) {}
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;

private:
    int code;
    std::string name;
};

} // namespace Domain::EPSG
