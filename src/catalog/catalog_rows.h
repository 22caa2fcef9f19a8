#pragma once
// The rows of the message catalogue: Japanese key and English text, both UTF-8.
#include <cstddef>

namespace catalog {

struct CatalogRow {
    const char* key;      // the Japanese wording the code passes to the lookup
    const char* english;  // the text shown while the interface language is English
};

extern const CatalogRow kCatalogRows[];
extern const size_t kCatalogRowCount;

}  // namespace catalog
