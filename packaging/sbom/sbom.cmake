# The bill of materials of the packages, an SPDX 2.3 JSON document
# (write_sbom.cmake), made after every build from the components the links
# took in, as their notices filed them: inside every package, beside its
# documents, as PROJECT.spdx.json, and beside every package CPack makes,
# as PACKAGE.spdx.json (beside.cmake), which a release carries and lists in
# its SHA256SUMS. Included from packaging/packages.cmake, where the notices
# are written (ASSIGNOPS_NOTICES) and CPACK_SYSTEM_NAME is known, before
# include(CPack).

if(NOT ASSIGNOPS_NOTICES)
    return()
endif()
set(ASSIGNOPS_SBOM ${PROJECT_BINARY_DIR}/${PROJECT_NAME}.spdx.json)
set(assignops_components ${PROJECT_BINARY_DIR}/linked-components.txt)
set(assignops_sbom_after assignops)
if(EMSCRIPTEN AND ASSIGNOPS_EXPLORE_PAGE)
    string(APPEND assignops_components "|${PROJECT_BINARY_DIR}/explore/linked-components.txt")
    list(APPEND assignops_sbom_after assignops_explore_page)
endif()
# Run after every build: the components are written after each link, which
# CMake knows nothing of.
add_custom_target(assignops_sbom ALL
    COMMAND ${CMAKE_COMMAND}
        "-DCOMPONENTS=${assignops_components}"
        -DOUTPUT=${ASSIGNOPS_SBOM}
        -DNAME=${PROJECT_NAME}
        -DVERSION=${PROJECT_VERSION}
        -DSYSTEM=${CPACK_SYSTEM_NAME}
        "-DSUPPLIER=${CPACK_PACKAGE_VENDOR}"
        "-DHOMEPAGE=${ASSIGNOPS_HOMEPAGE}"
        -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
        -P ${CMAKE_CURRENT_LIST_DIR}/write_sbom.cmake
    BYPRODUCTS ${ASSIGNOPS_SBOM}
    COMMENT "Writing the bill of materials of what the links took in"
    VERBATIM)
add_dependencies(assignops_sbom ${assignops_sbom_after})
install(FILES ${ASSIGNOPS_SBOM} DESTINATION ${assignops_document_folder})
# (data: a document that is not text, listed for the package tests.)
file(APPEND ${PROJECT_BINARY_DIR}/package-documents.txt "data:${PROJECT_NAME}.spdx.json\n")
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/beside.cmake)
set(CPACK_ASSIGNOPS_SBOM ${ASSIGNOPS_SBOM})
