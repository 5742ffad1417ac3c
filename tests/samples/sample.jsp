<%-- lines 6 effective 3 comment 3 blank 0 chars 80 --%>
<%@ page contentType="text/html" %>
<%-- a JSP comment
     over lines --%>
<html><!-- an HTML comment --><body>
<% out.println("hi"); %></body></html>
