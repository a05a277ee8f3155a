#include "survey/UkooaFileBuilder.h"

#include "survey/P190FileBuilder.h"
#include "survey/P698FileBuilder.h"
#include "survey/SPSFileBuilder.h"

namespace Domain {

std::unique_ptr<UkooaFileBuilder> UkooaFileBuilder::Create(int fileType, App::StreamWriter* lineWriter,
                                                           const UkooaFileBuilderParms& parms) {
    switch (fileType) {
    case PxP190File:
        return std::make_unique<P190FileBuilder>(lineWriter, parms);
    case PxSPS1File:
    case PxSPS2File:
        return std::make_unique<SPSFileBuilder>(fileType, lineWriter, parms);
    case P698FileBuilder::FileType:
        return std::make_unique<P698FileBuilder>(lineWriter, parms);
    default:
        return nullptr;
    }
}

} // namespace Domain
