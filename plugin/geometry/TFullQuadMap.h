// A projective map between a general source quadrilateral and a destination
// quadrilateral, solved directly from the four point correspondences. Built
// from the same arguments as a TQuadMap it gives the same map through the
// direct solve; this is the form used wherever maps are composed.
#pragma once

#include "geometry/TQuadMap.h"

namespace vl {

class TFullQuadMap : public TQuadMap {
public:
    using TQuadMap::TQuadMap;
    // Source corner i corresponds to destination corner i. The source
    // rectangle records only the source size: the bounding box of the source
    // corners, rounded to nearest, moved to (0, 0).
    TFullQuadMap(const DoubleQuad& source, const DoubleQuad& destination);
    TFullQuadMap(const TFullQuadMap& other) = default;
    TFullQuadMap& operator=(const TFullQuadMap& other) = default;

protected:
    int Solve() override;
};

}  // namespace vl
