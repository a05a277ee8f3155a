#include "survey/UkooaFileBuilder.h"

#include "survey/P190FileBuilder.h"

namespace Domain {

std::unique_ptr<UkooaFileBuilder> UkooaFileBuilder::Create(int fileType, App::StreamWriter* lineWriter,
                                                           const UkooaFileBuilderParms& parms) {
    if (fileType == PxP190File)
        return std::make_unique<P190FileBuilder>(lineWriter, parms);
    return nullptr;
}

} // namespace Domain
