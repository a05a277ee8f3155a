#include "survey/epsg/Entity.h"

#include "survey/epsg/EpsgUtils.h"

namespace Domain::EPSG {

int Entity::GetCode(const Entity* entity) {
    return entity ? entity->Code() : 0;
}

std::string Entity::GetName(const Entity* entity) {
    return entity ? entity->Name() : std::string();
}

std::string Entity::GetCodeText(const Entity* entity) {
    return entity ? std::to_string(entity->Code()) : std::string();
}

bool Entity::IsWGS84(const Entity* entity) {
    return entity && EPSG::IsWGS84(entity->Code(), entity->Name());
}

} // namespace Domain::EPSG
