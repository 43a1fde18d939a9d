# make package: one .deb per component (packaging/CMakeLists.txt), named and split as Debian
# names and splits them. Depends come from the shared libraries each package's programs link
# (dpkg-shlibdeps); the -dev package needs its runtime library of the very same version.
# No maintainer scripts: Debian's triggers refresh the MIME, desktop and icon caches and the
# linker cache when files land in their folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orchelon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orchelon developers")
set(CPACK_PACKAGE_CONTACT "${ORC_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orchelon.org/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli lib dev)
if(TARGET orchelon)
  list(PREPEND CPACK_COMPONENTS_ALL desktop)
endif()
if(TARGET packetron_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime library's shlibs file: programs built against it depend on this version or later.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${ORC_PKG_DESKTOP})
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION net)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "automation tool for the Packetron traffic generator
Orchelon edits test scenarios for the Packetron traffic generator and runs
them: each scenario has an IP Generator Part and an IP Answering Part, run
side by side, every executed line traced in the part's results view.

This package holds the desktop tool, its menu entry and the file type of
scenario files (.scn), which opens them in Orchelon.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS ${ORC_PKG_CLI})

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${ORC_PKG_CLI})
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION net)
set(CPACK_DEBIAN_CLI_DESCRIPTION "run and convert Packetron test scenarios from the command line
orchelon-cli prints, converts (binary .scn and readable YAML), checks and runs
the test scenarios of Orchelon, the automation tool for the Packetron traffic
generator, with a JUnit report for CI servers.

This package also holds packetron-sim, a stand-in for Packetron that answers
the tool and the remote-control library, for tests and demonstrations.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${ORC_PKG_LIB})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "remote control of the Packetron traffic generator
libPacketron lets other programs drive a running Packetron traffic generator
over its local pipe: take command mode, set and read connection parameters,
start and stop connections, capture and statistics, load and save contexts.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${ORC_PKG_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${ORC_PKG_LIB} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION "remote control of the Packetron traffic generator - development files
libPacketron lets other programs drive a running Packetron traffic generator
over its local pipe: take command mode, set and read connection parameters,
start and stop connections, capture and statistics, load and save contexts.

This package holds the header, the pkg-config file, the CMake package
(find_package(Packetron CONFIG) gives Packetron::Packetron), the manual page
packetron(3) and an example client.")

if(TARGET packetron_python)
  # The Python packages: binary modules for the python3 the build found, over the library of the
  # very same version. dpkg-shlibdeps finds that library in the lib package's staged tree beside
  # this one (each component is staged in a folder of its own name) and takes libc and libstdc++
  # from the modules themselves.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${ORC_PKG_PYTHON})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../lib${CMAKE_INSTALL_FULL_LIBDIR}")
  # Binary modules hold to the one python3 minor version they were built for.
  string(REGEX REPLACE "^3\\.([0-9]+)$" "\\1" orc_python_minor "${ORC_PYTHON_VERSION}")
  math(EXPR orc_python_next "${orc_python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "${ORC_PKG_LIB} (= ${PROJECT_VERSION}), python3 (>= ${ORC_PYTHON_VERSION}~), python3 (<< 3.${orc_python_next}), python3-yaml")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python interface to Orchelon and the Packetron traffic generator
Python 3 packages over the libraries of Orchelon, the automation tool for the
Packetron traffic generator.

The orchelon module loads, edits, checks, saves and runs test scenarios with
the tool's own code (the same files, texts, checks and runs as orchelon-cli).
The packetron module drives a running Packetron through libPacketron: its
calls as methods of a connection object, its records as dataclasses, its
refusals as exceptions that name the refused field.")
endif()

include(CPack)
