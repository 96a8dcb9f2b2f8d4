# CPack runs this after it has made (and normalised) each package: the
# package's bill of materials goes beside it, as PACKAGE.spdx.json, the same
# document the package holds.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${package} NAME)
    if(NOT EXISTS "${CPACK_ASSIGNOPS_SBOM}")
        file(REMOVE ${package})
        message(FATAL_ERROR "assignops: no bill of materials at ${CPACK_ASSIGNOPS_SBOM}; build before packaging")
    endif()
    file(COPY_FILE ${CPACK_ASSIGNOPS_SBOM} ${CPACK_PACKAGE_DIRECTORY}/${name}.spdx.json)
endforeach()
